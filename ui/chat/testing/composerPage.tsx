// A page for page tests and the benchmark only (never part of the program's build): the composer over
// the open conversation's messages, with the stores reachable from the test.
import { memo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { getDb } from '../../foundation/db';
import { loadDictionary } from '../../foundation/i18n';
import { useSettingsStore } from '../../foundation/settingsStore';
import { installPorts } from '../../frame';
import { useChatStore, type Message } from '../../foundation/chatStore';
import type { ChatAttachment } from '../composer';
import { InputBar } from '../InputBar';
import './pageStyles.css';
import { offerTestModel } from './testModel';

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

// The attachments as the chat view keeps them.
function Composer() {
  const [files, setFiles] = useState<ChatAttachment[]>([]);
  return (
    <InputBar
      attachedFiles={files}
      onClearAttachedFiles={() => setFiles([])}
      onRemoveAttachedFile={(index) => setFiles((current) => current.filter((_, i) => i !== index))}
      onAttachContent={(read) => setFiles((current) => [...current, ...read])}
    />
  );
}

offerTestModel();

Object.assign(window, { __chatTest: { useChatStore, useSettingsStore } });
installPorts();
void Promise.all([getDb(), loadDictionary(useSettingsStore.getState().language)]).then(() => {
  createRoot(document.getElementById('root')!).render(
    <>
      <Messages />
      <Composer />
    </>,
  );
  document.documentElement.setAttribute('data-corvina-ready', '');
});
