// Saving the synchronisation report of the administrator tools where the user chooses.
import { invoke } from '../../host';

export async function saveSyncReport(contents: string): Promise<void> {
  const path = await invoke('plugin:dialog|save', {
    options: {
      defaultPath: 'fra-kvx-008-synk-feil-diagnose.md',
      filters: [{ name: 'Markdown', extensions: ['md'] }],
    },
  });
  if (path) await invoke('write_text_file', { path, contents });
}
