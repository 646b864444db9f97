// Writing a run to a JSON file the user picks.
import { saveAs } from '../foundation/saveAs';
import type { LabRunResult } from './runner';
import { buildExportRecord, exportFileName } from './viewModel';

// False when the user cancelled the dialog.
export async function exportLabRun(test: { id: string; name: string }, result: LabRunResult): Promise<boolean> {
  const now = new Date();
  const contents = buildExportRecord(test, result, now);
  const path = await saveAs({
    defaultPath: exportFileName(test.id, now),
    filter: { name: 'JSON', extensions: ['json'] },
    contents,
  });
  return path !== null;
}
