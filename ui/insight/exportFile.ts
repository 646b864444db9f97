// The export sequence every report, the compliance export and the logs share: the file is built whole
// in memory, placed through the save dialog, written by the host and recorded in the audit log.
import { invoke } from '../host';
import { logAuditEvent } from '../foundation/auditLog';

export type ExportKind = 'pdf' | 'csv' | 'xbrl';

const FILTERS: Record<ExportKind, { name: string; extensions: string[] }> = {
  pdf: { name: 'PDF', extensions: ['pdf'] },
  csv: { name: 'CSV', extensions: ['csv'] },
  xbrl: { name: 'XBRL', extensions: ['xbrl', 'xml'] },
};

export interface ExportRequest {
  prefix: string;
  kind: ExportKind;
  content: string | Uint8Array;
  audit: { action: string; details: string | null };
}

export function exportFileName(prefix: string, kind: ExportKind, now = new Date()): string {
  return `${prefix}${now.toISOString().slice(0, 10)}.${kind}`;
}

// The chosen path, or null when the user cancelled (then nothing is written or recorded). Failures
// reach the caller, which shows them; a failed write records nothing.
export async function exportFile(request: ExportRequest): Promise<string | null> {
  const path = await invoke('plugin:dialog|save', {
    options: { defaultPath: exportFileName(request.prefix, request.kind), filters: [FILTERS[request.kind]] },
  });
  if (!path) return null;
  if (typeof request.content === 'string') await invoke('write_text_file', { path, contents: request.content });
  else await invoke('write_binary_file', { path, contents: Array.from(request.content) });
  void logAuditEvent('export', request.audit.action, request.audit.details);
  return path;
}

export const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));
