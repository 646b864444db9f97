import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startApp } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

describe("the stand-in's release in the real program", () => {
  let standIn;
  let app;

  before(async () => {
    standIn = await startStandIn();
    await standIn.update({ version: '99.1.0', releaseNotes: 'Nytt: raskere strømming.' });
    app = await startApp({ env: standIn.env });
  });
  after(async () => {
    await app?.close();
    await standIn?.close();
  });

  it('downloads the offered installer with its signature checked against the trusted test key', async () => {
    const answer = await app.invoke('http_request', {
      req: { url: 'https://tamrik.no/api/kvx/latest-version', method: 'GET', headers: { Accept: 'application/json' }, body: null },
    });
    const latest = JSON.parse(answer.body);
    assert.equal(latest.version, '99.1.0');
    assert.equal(await app.invoke('download_update', { url: latest.downloadUrl, expectedSha256: latest.sha256, version: latest.version }), null);

    const folder = join(app.home.env.XDG_RUNTIME_DIR, 'no.tamrik.corvina');
    const installer = join(folder, 'Corvina-KVX-Update-99.1.0.exe');
    assert.ok(existsSync(installer));
    assert.ok(existsSync(`${installer}.minisig`));
    assert.match(readFileSync(installer, 'utf8'), /Stand-in installer of Corvina 99\.1\.0/);
    const paths = (await standIn.log()).map((e) => e.path);
    assert.ok(paths.includes('/downloads/Corvina-KVX-Update-99.1.0.exe.minisig'));
  });
});
