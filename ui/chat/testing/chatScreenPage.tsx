// A page for page tests and the benchmark only (never part of the program's build): the chat screen
// alone in a router, with the chat store reachable from the test.
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { getDb } from '../../foundation/db';
import { loadDictionary } from '../../foundation/i18n';
import { useSettingsStore } from '../../foundation/settingsStore';
import { installPorts } from '../../frame';
import { ChatView } from '../ChatView';
import { useChatStore } from '../../foundation/chatStore';
import './pageStyles.css';
import { offerTestModel } from './testModel';

offerTestModel();

Object.assign(window, { __chatTest: { useChatStore, useSettingsStore } });
installPorts();
void Promise.all([getDb(), loadDictionary(useSettingsStore.getState().language)]).then(() => {
  createRoot(document.getElementById('root')!).render(
    <MemoryRouter initialEntries={['/chat']}>
      <div style={{ height: '100vh' }}>
        <ChatView />
      </div>
    </MemoryRouter>,
  );
  document.documentElement.setAttribute('data-corvina-ready', '');
});
