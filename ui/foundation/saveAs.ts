// Saving a file the user places: the save dialog, then the host writes the contents there. Text is
// written as text, bytes as bytes. `onWritten` runs once the file is written (the exports record their
// audit row there); a cancelled dialog writes and records nothing, and failures reach the caller.
import { invoke } from '../host';

export interface SaveAsRequest {
  defaultPath: string;
  filter: { name: string; extensions: string[] };
  contents: string | Uint8Array;
  onWritten?: (path: string) => void;
}

// The chosen path, or null when the user cancelled.
export async function saveAs(request: SaveAsRequest): Promise<string | null> {
  const path = await invoke('plugin:dialog|save', {
    options: { defaultPath: request.defaultPath, filters: [request.filter] },
  });
  if (!path) return null;
  if (typeof request.contents === 'string') await invoke('write_text_file', { path, contents: request.contents });
  else await invoke('write_binary_file', { path, contents: Array.from(request.contents) });
  request.onWritten?.(path);
  return path;
}
