// Runs the stand-in from the command line (scripts/run --stand-in): makes a throw-away CA and
// certificate, listens on 127.0.0.1 and prints one JSON line with the port and the environment the
// program needs. Ends on SIGINT or SIGTERM.
import { writeFileSync } from 'node:fs';
import { makeTestPki } from '../../e2e/lib/pki.mjs';
import { ALL_HOSTS, startStandIn } from './server.mjs';

const portArg = process.argv.find((a) => a.startsWith('--port='));
const envFile = process.argv.find((a) => a.startsWith('--env-file='));
const pki = makeTestPki({ hosts: ALL_HOSTS });
const server = await startStandIn({ key: pki.key, cert: pki.cert, port: portArg ? Number(portArg.slice(7)) : 0 });
const env = {
  CORVINA_TEST_RESOLVE: ALL_HOSTS.map((h) => `${h}:443:127.0.0.1:${server.port}`).join(','),
  CORVINA_TEST_CA: pki.trust,
  CORVINA_TEST_UPDATE_PUBKEY: server.state.updateKey.publicKeyBase64,
};
if (envFile) writeFileSync(envFile.slice(11), Object.entries(env).map(([k, v]) => `${k}=${v}\n`).join(''));
process.stdout.write(`${JSON.stringify({ port: server.port, env })}\n`);

const stop = async () => {
  await server.close();
  pki.remove();
  process.exit(0);
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
