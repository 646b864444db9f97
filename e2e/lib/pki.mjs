import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// A throw-away CA and one server certificate for the named hosts (the maker's API host unless told),
// made with the openssl tool.
export function makeTestPki({ hosts = ['api.tamrik.no'] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'corvina-e2e-pki-'));
  const run = (args) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  run(['req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Corvina e2e CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  run(['req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', `/CN=${hosts[0]}`]);
  writeFileSync(join(dir, 'ext.cnf'), `subjectAltName=${hosts.map((h) => `DNS:${h}`).join(',')}\n`);
  run(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'server.pem',
    '-days', '2', '-extfile', 'ext.cnf']);
  // The CA and the server certificate in one file: curl trusts the CA, the web view (which can only be
  // told to accept given server certificates) the server's own.
  writeFileSync(join(dir, 'trust.pem'), Buffer.concat([readFileSync(join(dir, 'ca.pem')), readFileSync(join(dir, 'server.pem'))]));
  return {
    ca: join(dir, 'ca.pem'),
    trust: join(dir, 'trust.pem'),
    caPem: readFileSync(join(dir, 'ca.pem')),
    key: readFileSync(join(dir, 'server.key')),
    cert: readFileSync(join(dir, 'server.pem')),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}
