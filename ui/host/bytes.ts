// Bulk bytes to and from the host. The page always asks for Base64; the byte-list forms of these
// commands stay for callers that send small amounts.
import { base64ToBytes, bytesToBase64 } from './base64';
import { invoke } from './bridge';
import type { ApiResponse } from './commands';

export async function readFileBytes(path: string): Promise<Uint8Array> {
  const answer = await invoke('read_file_bytes', { path, base64: true });
  return typeof answer === 'string' ? base64ToBytes(answer) : Uint8Array.from(answer);
}

export async function writeBinaryFile(path: string, bytes: Uint8Array): Promise<void> {
  await invoke('write_binary_file', { path, contentsBase64: bytesToBase64(bytes) });
}

export function uploadAttachment(
  url: string,
  token: string,
  filename: string,
  bytes: Uint8Array,
): Promise<ApiResponse> {
  return invoke('upload_attachment', { url, token, filename, dataBase64: bytesToBase64(bytes) });
}
