// The credential vault: secrets in the operating system's credential store, through the host.
// Values too long for some stores are kept in local storage encrypted with AES-GCM under a key that
// itself lives in the credential store. Warnings name a credential, never its value.
import { invoke } from '../host';

export const LONG_VALUE_THRESHOLD = 1200;
export const ENCRYPTED_MARKER = '__ENCRYPTED_IN_LS__';
export const LOCAL_COPY_PREFIX = 'kvx_enc_';
export const ENCRYPTION_KEY_NAME = 'CREDENTIAL_ENC_KEY';
const KEY_LOCK_NAME = 'kvx-credential-enc-key';
const IV_BYTES = 12;

export async function storeCredential(name: string, value: string): Promise<void> {
  if (value.length <= LONG_VALUE_THRESHOLD) {
    await invoke('store_credential', { key: name, value });
    localStorage.removeItem(LOCAL_COPY_PREFIX + name);
    return;
  }
  const key = await getCredentialEncryptionKey();
  localStorage.setItem(LOCAL_COPY_PREFIX + name, await encryptForLocalStorage(value, key));
  try {
    await invoke('store_credential', { key: name, value: ENCRYPTED_MARKER });
  } catch (error) {
    console.warn(
      `[credentials] keychain marker write failed for "${name}" — user may be logged out on next read:`,
      error,
    );
    // An older short value left in the store would win over the new copy on every read.
    await invoke('delete_credential', { key: name });
  }
}

export async function getCredential(name: string): Promise<string | null> {
  const stored = await invoke('get_credential', { key: name });
  if (stored !== null && stored !== ENCRYPTED_MARKER) return stored;
  const copy = localStorage.getItem(LOCAL_COPY_PREFIX + name);
  if (copy === null) return null;
  try {
    return await decryptFromLocalStorage(copy, await getCredentialEncryptionKey());
  } catch (error) {
    console.warn(`[credentials] Failed to decrypt ${name}:`, error);
    return null;
  }
}

export async function getCredentialOrEmpty(name: string): Promise<string> {
  try {
    return (await getCredential(name)) ?? '';
  } catch {
    return '';
  }
}

export async function deleteCredential(name: string): Promise<void> {
  await invoke('delete_credential', { key: name });
  localStorage.removeItem(LOCAL_COPY_PREFIX + name);
}

// Creations under way in this window; callers that need the key meanwhile share the creation.
let creating: Promise<string> | null = null;

async function readKeyHex(): Promise<string | null> {
  const hex = await invoke('get_credential', { key: ENCRYPTION_KEY_NAME });
  return hex ? hex : null;
}

// Creates the key unless another window has done so meanwhile. Under the page's lock manager the
// check and the write are one step for all windows; without one, the value read back after the
// write is the one that survived.
async function createKeyHex(): Promise<string> {
  const create = async () => {
    const existing = await readKeyHex();
    if (existing) return existing;
    const bytes = crypto.getRandomValues(new Uint8Array(32));
    const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    await invoke('store_credential', { key: ENCRYPTION_KEY_NAME, value: hex });
    return (await readKeyHex()) ?? hex;
  };
  const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
  return locks ? locks.request(KEY_LOCK_NAME, create) : create();
}

export async function getCredentialEncryptionKey(): Promise<CryptoKey> {
  let hex = await readKeyHex();
  if (!hex) {
    if (!creating) {
      creating = createKeyHex().finally(() => {
        creating = null;
      });
    }
    hex = await creating;
  }
  if (!/^[0-9a-fA-F]{64}$/.test(hex)) throw new Error(`${ENCRYPTION_KEY_NAME} is not 64 hexadecimal characters`);
  const raw = new Uint8Array(32);
  for (let i = 0; i < 32; i++) raw[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return crypto.subtle.importKey('raw', raw, { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']);
}

export async function encryptForLocalStorage(value: string, key: CryptoKey): Promise<string> {
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const sealed = new Uint8Array(
    await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(value)),
  );
  const whole = new Uint8Array(IV_BYTES + sealed.length);
  whole.set(iv);
  whole.set(sealed, IV_BYTES);
  let binary = '';
  for (const byte of whole) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export async function decryptFromLocalStorage(text: string, key: CryptoKey): Promise<string> {
  const binary = atob(text);
  const whole = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  if (whole.length < IV_BYTES + 16) throw new Error('encrypted copy is too short');
  const plain = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: whole.subarray(0, IV_BYTES) },
    key,
    whole.subarray(IV_BYTES),
  );
  return new TextDecoder('utf-8', { fatal: true }).decode(plain);
}
