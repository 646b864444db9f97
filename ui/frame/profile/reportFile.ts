// Saving the synchronisation report of the administrator tools where the user chooses.
import { saveAs } from '../../foundation/saveAs';

export async function saveSyncReport(contents: string): Promise<void> {
  await saveAs({
    defaultPath: 'fra-kvx-008-synk-feil-diagnose.md',
    filter: { name: 'Markdown', extensions: ['md'] },
    contents,
  });
}
