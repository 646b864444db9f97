// A throw-away minisign key that signs in minisign's prehashed ("ED") form, for the installer the
// stand-in offers as an update. The program trusts it through CORVINA_TEST_UPDATE_PUBKEY.
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';

export function minisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const keyId = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const file = `untrusted comment: minisign public key STANDIN\n${Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64')}\n`;
  return {
    publicKeyBase64: Buffer.from(file).toString('base64'),
    sign(data, fileName = 'installer') {
      const digest = createHash('blake2b512').update(data).digest();
      const signature = sign(null, digest, privateKey);
      const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${fileName}`;
      const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
      return (
        `untrusted comment: signature from the stand-in's key\n${Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64')}\n` +
        `trusted comment: ${comment}\n${global.toString('base64')}\n`
      );
    },
  };
}
