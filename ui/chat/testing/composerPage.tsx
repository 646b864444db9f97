// A page for page tests and the benchmark only (never part of the program's build): the composer over
// the open conversation's messages, with the stores reachable from the test.
import { memo } from 'react';
import { createRoot } from 'react-dom/client';
import { getDb } from '../../foundation/db';
import { useSettingsStore } from '../../foundation/settingsStore';
import { installFoundationHooks } from '../../foundation/startup';
import { useChatStore, type Message } from '../chatStore';
import { InputBar } from '../InputBar';
import '../../index.css';

// One row per message, redrawn only when its own record changes (as a real message list does).
const Row = memo(function Row({ message }: { message: Message }) {
  return <li data-testid={`msg-${message.role}`}>{message.content}</li>;
});

function Messages() {
  const messages = useChatStore((s) => s.messages);
  return (
    <ol>
      {messages.map((m) => (
        <Row key={m.id} message={m} />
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
