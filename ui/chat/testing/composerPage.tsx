// A page for page tests and the benchmark only (never part of the program's build): the composer over
// the open conversation's messages, with the stores reachable from the test.
import { createRoot } from 'react-dom/client';
import { getDb } from '../../foundation/db';
import { useSettingsStore } from '../../foundation/settingsStore';
import { installFoundationHooks } from '../../foundation/startup';
import { useChatStore } from '../chatStore';
import { InputBar } from '../InputBar';
import '../../index.css';

function Messages() {
  const messages = useChatStore((s) => s.messages);
  return (
    <ol>
      {messages.map((m) => (
        <li key={m.id} data-testid={`msg-${m.role}`}>
          {m.content}
        </li>
      ))}
    </ol>
  );
}

Object.assign(window, { __chatTest: { useChatStore, useSettingsStore } });
installFoundationHooks();
void getDb().then(() => {
  createRoot(document.getElementById('root')!).render(
    <>
      <Messages />
      <InputBar />
    </>,
  );
  document.documentElement.setAttribute('data-corvina-ready', '');
});
