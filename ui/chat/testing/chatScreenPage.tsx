// A page for page tests and the benchmark only (never part of the program's build): the chat screen
// alone in a router, with the chat store reachable from the test.
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { getDb } from '../../foundation/db';
import { useModelStore } from '../../foundation/neighbours/models';
import { useSettingsStore } from '../../foundation/settingsStore';
import { installFoundationHooks } from '../../foundation/startup';
import { ChatView } from '../ChatView';
import { useChatStore } from '../chatStore';
import '../../index.css';

// The catalogue is not fetched on this page: one usable model stands in for it.
const TEST_MODEL = {
  id: 'gpt-4o-mini',
  name: 'GPT-4o mini',
  provider: 'OpenAI',
  providerKey: 'openai',
  inputPricePer1k: 0.00015,
  outputPricePer1k: 0.0006,
  available: true,
};
useModelStore.setState({
  models: [TEST_MODEL],
  getDisplayableModels: () => [TEST_MODEL],
  getAvailableModels: () => [TEST_MODEL],
});

Object.assign(window, { __chatTest: { useChatStore, useSettingsStore } });
installFoundationHooks();
void getDb().then(() => {
  createRoot(document.getElementById('root')!).render(
    <MemoryRouter initialEntries={['/chat']}>
      <div style={{ height: '100vh' }}>
        <ChatView />
      </div>
    </MemoryRouter>,
  );
  document.documentElement.setAttribute('data-corvina-ready', '');
});
