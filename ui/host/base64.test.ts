import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64 } from './base64';
import { installFakeHost } from './fakeHost';
import { readFileBytes, uploadAttachment, writeBinaryFile } from './bytes';
import { httpResponse } from './fakeHost';

const bytes = (...values: number[]) => Uint8Array.from(values);

describe('Base64', () => {
  it.each([
    [bytes(), ''],
    [bytes(0), 'AA=='],
    [bytes(0xff, 0xfe), '//4='],
    [bytes(0x4d, 0x61, 0x6e), 'TWFu'],
    [bytes(0, 1, 2, 3, 250, 251, 252), 'AAECA/r7/A=='],
  ])('%o is %s, both ways', (raw, text) => {
    expect(bytesToBase64(raw)).toBe(text);
    expect(base64ToBytes(text)).toEqual(raw);
  });

  it('round-trips every byte value across piece boundaries', () => {
    const raw = new Uint8Array(3 * 8192 * 2 + 2).map((_, i) => (i * 7919) & 255);
    const text = bytesToBase64(raw);
    expect(text).toBe(Buffer.from(raw).toString('base64'));
    expect(base64ToBytes(text)).toEqual(raw);
  });

  it.each(['A', 'AB=C', 'A*==', 'AAAA\u00e9AAA'])('refuses %s', (text) => {
    expect(() => base64ToBytes(text)).toThrow(/invalid Base64/);
  });
});

describe('bulk bytes over the bridge', () => {
  it('asks for Base64 and sends Base64', async () => {
    const host = installFakeHost();
    const file = bytes(0, 128, 255, 10);
    host.handle('read_file_bytes', ({ base64 }) => (base64 ? Buffer.from(file).toString('base64') : [...file]));
    host.handle('write_binary_file', () => null);
    host.handle('upload_attachment', () => httpResponse(201));
    expect(await readFileBytes('/f.bin')).toEqual(file);
    await writeBinaryFile('/g.bin', file);
    await uploadAttachment('https://api.tamrik.no/up', 'tok', 'f.bin', file);
    expect(host.calls.map((c) => c.args)).toEqual([
      { path: '/f.bin', base64: true },
      { path: '/g.bin', contentsBase64: 'AID/Cg==' },
      { url: 'https://api.tamrik.no/up', token: 'tok', filename: 'f.bin', dataBase64: 'AID/Cg==' },
    ]);
  });
});
