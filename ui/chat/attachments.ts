// Turning attached files into text: text files are read here, anything else goes to the maker's
// extraction service. A file that yields no text is still attached, as a placeholder naming it.
import { getAccessToken } from '../account';
import { useSettingsStore } from '../foundation/settingsStore';
import { getWebBase } from '../foundation/urls';
import { invoke } from '../host';
import type { ChatAttachment } from './composer';

export const MAX_ATTACHMENT_BYTES = 10_485_760;

// A text file named by a path pasted into the input box, read by the host.
export function readPastedTextFile(path: string): Promise<string> {
  return invoke('read_text_file_for_chat', { path });
}

export const TEXT_ATTACHMENT_EXTENSIONS: ReadonlySet<string> = new Set(
  (
    'txt md json csv js ts tsx jsx py rs toml yaml yml xml html css scss less sql sh bash zsh bat ps1 env ini ' +
    'cfg conf log diff patch c cpp h hpp java kt swift go rb php lua r jl zig asm makefile'
  ).split(' '),
);

export function isTextAttachment(name: string, type: string): boolean {
  if (type.startsWith('text/')) return true;
  const dot = name.lastIndexOf('.');
  const ending = (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
  return TEXT_ATTACHMENT_EXTENSIONS.has(ending);
}

export async function uploadAttachmentForText(file: File): Promise<string | null> {
  if (!useSettingsStore.getState().isConnectedToTamrik) return null;
  try {
    const token = await getAccessToken();
    if (!token) return null;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const response = await invoke('upload_attachment', {
      url: `${getWebBase()}/api/ai/attachments`,
      token,
      filename: file.name,
      data: Array.from(bytes),
    });
    if (response.status < 200 || response.status >= 300) {
      console.warn(`[attachments] ${file.name} → HTTP ${response.status}`);
      return null;
    }
    const body = JSON.parse(response.body) as { kind?: unknown; text?: unknown };
    if (body.kind === 'error' || body.kind === 'image') return null;
    return typeof body.text === 'string' && body.text !== '' ? body.text : null;
  } catch (error) {
    console.warn('[attachments] extract failed:', error);
    return null;
  }
}

// One batch, strictly in order; the caller appends the result in one step.
export async function captureFiles(files: readonly File[], placeholderLabel: string): Promise<ChatAttachment[]> {
  const out: ChatAttachment[] = [];
  const placeholder = (name: string) => `[${placeholderLabel}: ${name}]`;
  for (const file of files) {
    if (file.size > MAX_ATTACHMENT_BYTES) {
      console.warn(`[ChatView] Skipping ${file.name}: ${file.size} bytes exceeds 10 MB limit`);
      continue;
    }
    if (isTextAttachment(file.name, file.type)) {
      try {
        out.push({ name: file.name, content: await file.text() });
      } catch {
        out.push({ name: file.name, content: placeholder(file.name) });
      }
    } else {
      const text = await uploadAttachmentForText(file);
      out.push({ name: file.name, content: text ?? placeholder(file.name) });
    }
  }
  return out;
}
