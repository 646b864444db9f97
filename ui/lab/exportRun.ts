// Writing a run to a JSON file the user picks.
import { invoke } from '../host';
import type { LabRunResult } from './runner';
import { buildExportRecord, exportFileName } from './viewModel';

// False when the user cancelled the dialog.
export async function exportLabRun(test: { id: string; name: string }, result: LabRunResult): Promise<boolean> {
  const now = new Date();
  const contents = buildExportRecord(test, result, now);
  const path = await invoke('plugin:dialog|save', {
    options: { defaultPath: exportFileName(test.id, now), filters: [{ name: 'JSON', extensions: ['json'] }] },
  });
  if (!path) return false;
  await invoke('write_text_file', { path, contents });
  return true;
}
