// The update server of the updater's journeys: the loopback HTTPS recorder with a certificate
// for 127.0.0.1, a minisign key pair, and the update section pointing at the recorder.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startRecorder } from './recorder.mjs';

const ARCH = process.arch === 'arm64' ? 'aarch64' : 'x86_64';
export const MANIFEST = `/norr/linux-${ARCH}/latest.json`;

// A minisign key pair without a password; sign gives the signature file's text in base64.
export function makeKey(dir) {
  const pub = path.join(dir, 'update.pub');
  const key = path.join(dir, 'update.key');
  execFileSync('minisign', ['-G', '-W', '-f', '-p', pub, '-s', key], { stdio: 'ignore' });
  const sign = (file, version) => {
    execFileSync('minisign', ['-S', '-s', key, '-m', file, '-x', `${file}.minisig`, '-t', `timestamp:1\tversion:${version}`], { stdio: 'ignore' });
    return Buffer.from(fs.readFileSync(`${file}.minisig`)).toString('base64');
  };
  return { pubkey: Buffer.from(fs.readFileSync(pub)).toString('base64'), sign };
}

// The recorder (stopped with the test), the key, and the file of the update section that
// names the recorder's manifest and the key, with signed versions required.
export async function startUpdateServer(t, world) {
  const recorder = await startRecorder(world.dir, '127.0.0.1', { subjectAltName: 'IP:127.0.0.1' });
  t.after(() => recorder.stop());
  const key = makeKey(world.dir);
  const section = path.join(world.dir, 'updater.json');
  fs.writeFileSync(section, JSON.stringify({
    endpoints: [recorder.url('/norr/{{target}}-{{arch}}/latest.json')], pubkey: key.pubkey, requireSignedVersion: true,
  }));
  return { recorder, key, section };
}
