// Base64 (RFC 4648, with padding) for bulk bytes over the bridge: a byte list in JSON costs up to four
// characters per byte and a number object per byte on each side, Base64 four characters per three.
// The engine's own codec is used where it has one (WebKit does); otherwise a table-driven loop.

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const DECODE = (() => {
  const table = new Int16Array(128).fill(-1);
  for (let i = 0; i < ALPHABET.length; i++) table[ALPHABET.charCodeAt(i)] = i;
  return table;
})();

interface NativeBase64 {
  fromBase64?: (text: string) => Uint8Array;
}
interface NativeBase64Bytes {
  toBase64?: () => string;
}

export function bytesToBase64(bytes: Uint8Array): string {
  const native = (bytes as NativeBase64Bytes).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  // Built in pieces: one string per 3 * 8192 bytes, joined once.
  const pieces: string[] = [];
  const whole = bytes.length - (bytes.length % 3);
  for (let start = 0; start < whole; start += 3 * 8192) {
    const end = Math.min(whole, start + 3 * 8192);
    let piece = '';
    for (let i = start; i < end; i += 3) {
      const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
      piece += ALPHABET[n >>> 18] + ALPHABET[(n >>> 12) & 63] + ALPHABET[(n >>> 6) & 63] + ALPHABET[n & 63];
    }
    pieces.push(piece);
  }
  const left = bytes.length - whole;
  if (left === 1) {
    const n = bytes[whole] << 16;
    pieces.push(ALPHABET[n >>> 18] + ALPHABET[(n >>> 12) & 63] + '==');
  } else if (left === 2) {
    const n = (bytes[whole] << 16) | (bytes[whole + 1] << 8);
    pieces.push(ALPHABET[n >>> 18] + ALPHABET[(n >>> 12) & 63] + ALPHABET[(n >>> 6) & 63] + '=');
  }
  return pieces.join('');
}

// Throws on text that is not padded Base64 of the standard alphabet.
export function base64ToBytes(text: string): Uint8Array {
  const native = (Uint8Array as unknown as NativeBase64).fromBase64;
  if (typeof native === 'function') return native(text);
  if (text.length % 4 !== 0) throw new Error('invalid Base64: length is not a multiple of 4');
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const out = new Uint8Array((text.length / 4) * 3 - padding);
  let o = 0;
  const symbol = (i: number) => {
    const code = text.charCodeAt(i);
    const value = code < 128 ? DECODE[code] : -1;
    if (value < 0) throw new Error(`invalid Base64 character at ${i}`);
    return value;
  };
  const full = padding ? text.length - 4 : text.length;
  for (let i = 0; i < full; i += 4) {
    const n = (symbol(i) << 18) | (symbol(i + 1) << 12) | (symbol(i + 2) << 6) | symbol(i + 3);
    out[o++] = n >>> 16;
    out[o++] = (n >>> 8) & 255;
    out[o++] = n & 255;
  }
  if (padding) {
    const i = full;
    const n = (symbol(i) << 18) | (symbol(i + 1) << 12) | (padding === 1 ? symbol(i + 2) << 6 : 0);
    out[o] = n >>> 16;
    if (padding === 1) out[o + 1] = (n >>> 8) & 255;
  }
  return out;
}
