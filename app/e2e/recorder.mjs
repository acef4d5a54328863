// The tests' loopback HTTPS recorder (test-support/programs/https_recorder.py) with a CA and a
// certificate for the given name (or what `subjectAltName` names), made with the openssl program;
// on the given port, else a free one.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function startRecorder(dir, host, { port = 0, subjectAltName = `DNS:${host}` } = {}) {
  const at = (name) => path.join(dir, name);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: 'ignore' });
  fs.writeFileSync(at('server.ext'), `subjectAltName=${subjectAltName}\nbasicConstraints=CA:FALSE\n`);
  openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', at('ca.key'),
    '-out', at('ca.pem'), '-days', '2', '-subj', '/CN=tavo e2e CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign');
  openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', at('server.key'),
    '-out', at('server.csr'), '-subj', `/CN=${host}`);
  openssl('x509', '-req', '-in', at('server.csr'), '-CA', at('ca.pem'), '-CAkey', at('ca.key'), '-CAcreateserial',
    '-out', at('server.pem'), '-days', '2', '-extfile', at('server.ext'));
  fs.writeFileSync(at('config.json'), '{}');
  const child = spawn('python3', [path.join(here, '..', '..', 'test-support', 'programs', 'https_recorder.py'),
    '--cert', at('server.pem'), '--key', at('server.key'), '--config', at('config.json'), '--log', at('log.jsonl'),
    '--port', String(port)],
  { stdio: ['pipe', 'pipe', 'ignore'] });
  let said = '';
  child.stdout.on('data', (d) => (said += d));
  const listening = await waitFor('the recorder to listen', () => Number(/^port (\d+)/.exec(said)?.[1]) || undefined);
  const requests = () => (fs.existsSync(at('log.jsonl')) ? fs.readFileSync(at('log.jsonl'), 'utf8') : '')
    .split('\n').filter(Boolean).map((line) => JSON.parse(line)).filter((r) => r.event === 'request');
  // The answers by path, as the recorder reads them for every request.
  const configure = (paths) => {
    fs.writeFileSync(at('config.next'), JSON.stringify(paths));
    fs.renameSync(at('config.next'), at('config.json'));
  };
  return { port: listening, ca: at('ca.pem'), url: (p) => `https://${host}:${listening}${p}`, requests, configure, stop: () => child.stdin.end() };
}
