import { installFakeHost, type FakeHost } from '../host/fakeHost';
import { saveAs } from './saveAs';

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.handle('write_text_file', () => null);
  host.handle('write_binary_file', () => null);
});

describe('saveAs', () => {
  it.each([
    ['text, placed', '/tmp/a.md', 'hei', [['write_text_file', { path: '/tmp/a.md', contents: 'hei' }]], ['/tmp/a.md']],
    [
      'bytes, placed',
      '/tmp/a.pdf',
      new Uint8Array([1, 2]),
      [['write_binary_file', { path: '/tmp/a.pdf', contents: [1, 2] }]],
      ['/tmp/a.pdf'],
    ],
    ['cancelled', null, 'hei', [], []],
  ])(
    '%s: asks with the name and filter, writes and then reports the write',
    async (_, chosen, contents, writes, reported) => {
      host.handle('plugin:dialog|save', () => chosen);
      const written: string[] = [];
      const path = await saveAs({
        defaultPath: 'a.md',
        filter: { name: 'Markdown', extensions: ['md'] },
        contents,
        onWritten: (p) => written.push(p),
      });
      expect(path).toBe(chosen);
      const [dialog, ...rest] = host.calls;
      expect(dialog).toEqual({
        cmd: 'plugin:dialog|save',
        args: { options: { defaultPath: 'a.md', filters: [{ name: 'Markdown', extensions: ['md'] }] } },
      });
      expect(rest.map((c) => [c.cmd, c.args])).toEqual(writes);
      expect(written).toEqual(reported);
    },
  );

  it('reports nothing written when the write fails, and passes the failure on', async () => {
    host.handle('plugin:dialog|save', () => '/tmp/a.md');
    host.handle('write_text_file', () => {
      throw 'disk full';
    });
    const onWritten = vi.fn();
    await expect(
      saveAs({ defaultPath: 'a.md', filter: { name: 'Markdown', extensions: ['md'] }, contents: 'x', onWritten }),
    ).rejects.toBe('disk full');
    expect(onWritten).not.toHaveBeenCalled();
  });
});
