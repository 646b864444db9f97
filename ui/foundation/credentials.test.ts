import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from './testWindow';
import type * as Vault from './credentials';

let win: TestWindow;
let v: typeof Vault;
const MARKER = '__ENCRYPTED_IN_LS__';

beforeEach(async () => {
  win = await openTestWindow();
  v = await import('./credentials');
});
afterEach(() => {
  vi.restoreAllMocks();
  win.dispose();
});

// 600 surrogate pairs: 1,200 UTF-16 code units, 2,400 UTF-8 bytes.
const AT_LIMIT = '😀'.repeat(600);
const OVER_LIMIT = `${AT_LIMIT}x`;

describe('the long-value threshold', () => {
  it('keeps 1,200 UTF-16 units in the credential store and moves 1,201 to local storage, encrypted', async () => {
    await v.storeCredential('AUTH_TOKEN', AT_LIMIT);
    expect(win.credentials.entries.get('AUTH_TOKEN')).toBe(AT_LIMIT);
    expect(localStorage.getItem('kvx_enc_AUTH_TOKEN')).toBeNull();

    await v.storeCredential('AUTH_TOKEN', OVER_LIMIT);
    expect(win.credentials.entries.get('AUTH_TOKEN')).toBe(MARKER);
    const copy = localStorage.getItem('kvx_enc_AUTH_TOKEN')!;
    expect(copy).toMatch(/^[A-Za-z0-9+/]+={0,2}$/);
    // 12-byte vector, the UTF-8 bytes, the 16-byte tag.
    expect(atob(copy).length).toBe(12 + new TextEncoder().encode(OVER_LIMIT).length + 16);
    expect(copy).not.toContain('😀');
    expect(win.credentials.entries.get('CREDENTIAL_ENC_KEY')).toMatch(/^[0-9a-f]{64}$/);
    expect(await v.getCredential('AUTH_TOKEN')).toBe(OVER_LIMIT);
  });

  it('replaces a long value by a short one without leaving a copy', async () => {
    await v.storeCredential('ID_TOKEN', OVER_LIMIT);
    await v.storeCredential('ID_TOKEN', 'short');
    expect(win.credentials.entries.get('ID_TOKEN')).toBe('short');
    expect(localStorage.getItem('kvx_enc_ID_TOKEN')).toBeNull();
  });

  it('encrypts the same value differently each time', async () => {
    const key = await v.getCredentialEncryptionKey();
    const [a, b] = [await v.encryptForLocalStorage('same', key), await v.encryptForLocalStorage('same', key)];
    expect(a).not.toBe(b);
    expect(await v.decryptFromLocalStorage(a, key)).toBe('same');
    expect(await v.decryptFromLocalStorage(b, key)).toBe('same');
  });
});

describe('reading', () => {
  type StoreHolds = 'nothing' | 'marker' | 'real value';
  type LocalHolds = 'nothing' | 'copy' | 'damaged copy';
  it.each<[StoreHolds, LocalHolds, string | null, boolean]>([
    ['nothing', 'nothing', null, false],
    ['nothing', 'copy', OVER_LIMIT, false],
    ['nothing', 'damaged copy', null, true],
    ['marker', 'nothing', null, false],
    ['marker', 'copy', OVER_LIMIT, false],
    ['marker', 'damaged copy', null, true],
    ['real value', 'nothing', 'real', false],
    ['real value', 'copy', 'real', false],
    ['real value', 'damaged copy', 'real', false],
  ])('store holds %s, local storage %s → %j', async (store, local, expected, warned) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await v.storeCredential('CORVINA_API_KEY', OVER_LIMIT);
    const copy = localStorage.getItem('kvx_enc_CORVINA_API_KEY')!;
    if (store === 'nothing') win.credentials.entries.delete('CORVINA_API_KEY');
    if (store === 'real value') win.credentials.entries.set('CORVINA_API_KEY', 'real');
    if (local === 'nothing') localStorage.removeItem('kvx_enc_CORVINA_API_KEY');
    if (local === 'damaged copy') localStorage.setItem('kvx_enc_CORVINA_API_KEY', `A${copy.slice(1, -4)}AAA=`);

    expect(await v.getCredential('CORVINA_API_KEY')).toBe(expected);
    if (warned) {
      expect(warn).toHaveBeenCalledWith('[credentials] Failed to decrypt CORVINA_API_KEY:', expect.anything());
      // The warning names the credential, never its value.
      expect(JSON.stringify(warn.mock.calls)).not.toContain('😀');
    } else {
      expect(warn).not.toHaveBeenCalled();
    }
  });

  it('gives null with a warning and makes a new key when the key was lost', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await v.storeCredential('AUTH_TOKEN', OVER_LIMIT);
    const oldKey = win.credentials.entries.get('CREDENTIAL_ENC_KEY');
    win.credentials.entries.delete('CREDENTIAL_ENC_KEY');
    expect(await v.getCredential('AUTH_TOKEN')).toBeNull();
    expect(warn).toHaveBeenCalledWith('[credentials] Failed to decrypt AUTH_TOKEN:', expect.anything());
    expect(win.credentials.entries.get('CREDENTIAL_ENC_KEY')).toMatch(/^[0-9a-f]{64}$/);
    expect(win.credentials.entries.get('CREDENTIAL_ENC_KEY')).not.toBe(oldKey);
  });

  it('rejects when the store cannot be read, while getCredentialOrEmpty gives the empty text', async () => {
    win.credentials.failing.push({
      cmd: 'get_credential',
      key: 'AUTH_TOKEN',
      text: 'Failed to read credential: locked',
    });
    await expect(v.getCredential('AUTH_TOKEN')).rejects.toBe('Failed to read credential: locked');
    expect(await v.getCredentialOrEmpty('AUTH_TOKEN')).toBe('');
    expect(await v.getCredentialOrEmpty('REFRESH_TOKEN')).toBe('');
  });
});

describe('failures while storing', () => {
  it('rejects a failed short write and keeps the older local copy', async () => {
    await v.storeCredential('AUTH_TOKEN', OVER_LIMIT);
    win.credentials.failing.push({ cmd: 'store_credential', key: 'AUTH_TOKEN', text: 'Failed to store credential: x' });
    await expect(v.storeCredential('AUTH_TOKEN', 'short')).rejects.toBe('Failed to store credential: x');
    expect(localStorage.getItem('kvx_enc_AUTH_TOKEN')).not.toBeNull();
    expect(await v.getCredential('AUTH_TOKEN')).toBe(OVER_LIMIT);
  });

  it('removes a stale short value when the marker cannot be written, so the new copy is read', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await v.storeCredential('AUTH_TOKEN', 'old short value');
    await v.getCredentialEncryptionKey();
    win.credentials.failing.push({
      cmd: 'store_credential',
      key: 'AUTH_TOKEN',
      text: 'Failed to store credential: too long',
    });
    await v.storeCredential('AUTH_TOKEN', OVER_LIMIT);
    expect(warn).toHaveBeenCalledWith(
      '[credentials] keychain marker write failed for "AUTH_TOKEN" — user may be logged out on next read:',
      'Failed to store credential: too long',
    );
    expect(win.credentials.entries.has('AUTH_TOKEN')).toBe(false);
    expect(await v.getCredential('AUTH_TOKEN')).toBe(OVER_LIMIT);
  });

  it('rejects when neither the marker can be written nor the stale value removed', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await v.storeCredential('AUTH_TOKEN', 'old short value');
    await v.getCredentialEncryptionKey();
    win.credentials.failing.push(
      { cmd: 'store_credential', key: 'AUTH_TOKEN', text: 'Failed to store credential: x' },
      { cmd: 'delete_credential', key: 'AUTH_TOKEN', text: 'Failed to delete credential: y' },
    );
    await expect(v.storeCredential('AUTH_TOKEN', OVER_LIMIT)).rejects.toBe('Failed to delete credential: y');
  });

  it('stores nothing when the key cannot be made', async () => {
    win.credentials.failing.push({
      cmd: 'store_credential',
      key: 'CREDENTIAL_ENC_KEY',
      text: 'Failed to store credential: z',
    });
    await expect(v.storeCredential('AUTH_TOKEN', OVER_LIMIT)).rejects.toBe('Failed to store credential: z');
    expect(localStorage.getItem('kvx_enc_AUTH_TOKEN')).toBeNull();
    expect(win.credentials.entries.has('AUTH_TOKEN')).toBe(false);
  });

  it('keeps the local copy when the store entry cannot be deleted', async () => {
    await v.storeCredential('AUTH_TOKEN', OVER_LIMIT);
    win.credentials.failing.push({
      cmd: 'delete_credential',
      key: 'AUTH_TOKEN',
      text: 'Failed to delete credential: q',
    });
    await expect(v.deleteCredential('AUTH_TOKEN')).rejects.toBe('Failed to delete credential: q');
    expect(localStorage.getItem('kvx_enc_AUTH_TOKEN')).not.toBeNull();
    win.credentials.failing = [];
    await v.deleteCredential('AUTH_TOKEN');
    expect(localStorage.getItem('kvx_enc_AUTH_TOKEN')).toBeNull();
    expect(await v.getCredential('AUTH_TOKEN')).toBeNull();
  });
});

describe('the encryption key', () => {
  it('is made once for two long values stored together on a fresh install', async () => {
    await Promise.all([v.storeCredential('AUTH_TOKEN', OVER_LIMIT), v.storeCredential('ID_TOKEN', `${OVER_LIMIT}y`)]);
    const keyWrites = win.host.calls.filter((c) => c.cmd === 'store_credential' && c.args.key === 'CREDENTIAL_ENC_KEY');
    expect(keyWrites).toHaveLength(1);
    expect(await v.getCredential('AUTH_TOKEN')).toBe(OVER_LIMIT);
    expect(await v.getCredential('ID_TOKEN')).toBe(`${OVER_LIMIT}y`);
  });

  it('is made once across windows that share the lock manager', async () => {
    // Two windows: each its own module instance, one credential store, one lock manager.
    const held = new Map<string, Promise<unknown>>();
    const locks = {
      request: (name: string, run: () => Promise<unknown>) => {
        const next = (held.get(name) ?? Promise.resolve()).then(run, run);
        held.set(
          name,
          next.catch(() => {}),
        );
        return next;
      },
    };
    vi.stubGlobal('navigator', { ...navigator, locks });
    // A query makes the module loader give a second instance, as a second window would hold.
    const other = (await import(/* @vite-ignore */ './credentials?window=2' as string)) as typeof Vault;
    await Promise.all([v.storeCredential('AUTH_TOKEN', OVER_LIMIT), other.storeCredential('ID_TOKEN', OVER_LIMIT)]);
    vi.unstubAllGlobals();
    expect(
      win.host.calls.filter((c) => c.cmd === 'store_credential' && c.args.key === 'CREDENTIAL_ENC_KEY'),
    ).toHaveLength(1);
    expect(await v.getCredential('ID_TOKEN')).toBe(OVER_LIMIT);
    expect(await other.getCredential('AUTH_TOKEN')).toBe(OVER_LIMIT);
  });
});
