// A fresh home for every program an end-to-end test starts: HOME and the XDG data, cache,
// config, state and runtime folders inside one new temporary folder, so neither the program
// nor the web engine nor a keyring writes into the real home.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function freshHome(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `${name}-`));
  fs.chmodSync(dir, 0o700);
  const folders = {
    HOME: dir,
    XDG_DATA_HOME: path.join(dir, '.local', 'share'),
    XDG_CACHE_HOME: path.join(dir, '.cache'),
    XDG_CONFIG_HOME: path.join(dir, '.config'),
    XDG_STATE_HOME: path.join(dir, '.local', 'state'),
    XDG_RUNTIME_DIR: dir,
  };
  for (const folder of Object.values(folders)) fs.mkdirSync(folder, { recursive: true });
  const env = { ...process.env, ...folders };
  // An inspector port would let any local program run script in the pages.
  delete env.WEBKIT_INSPECTOR_SERVER;
  delete env.WEBKIT_INSPECTOR_HTTP_SERVER;
  return { dir, env, folders };
}
