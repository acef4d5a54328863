// The updater plugin's operations in a test program on the shell whose access table admits
// them (UPDATER_HOST), driven from its page through WebKitWebDriver against the loopback HTTPS
// recorder: check parks the update under an id, download sends its events on the page's
// channel in order and parks the verified bytes, and ids of another kind or never issued are
// refused with their text.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makeWorld, processAlive, startDriven, waitFor } from './harness.mjs';
import { programPid } from './program.mjs';
import { MANIFEST, startUpdateServer } from './update_server.mjs';

const HOST = process.env.UPDATER_HOST;
assert.ok(HOST && fs.existsSync(HOST), 'UPDATER_HOST must name the updater test host');

// One operation from the page: its answer or its rejection.
const call = (driver, operation, args = {}) => driver.executeAsyncScript(
  `const done = arguments[arguments.length - 1];
   window.__tavoShell.invoke('plugin:updater|' + arguments[0], arguments[1]).then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: e }));`,
  operation, args);

test('the plugin parks updates and verified bytes under ids and streams the download to the channel', async (t) => {
  const world = makeWorld('updater-plugin');
  const { recorder, key, section } = await startUpdateServer(t, world);
  const pkg = path.join(world.dir, 'package.bin');
  fs.writeFileSync(pkg, Buffer.alloc(200_000, 7));
  const signature = key.sign(pkg, '0.20.0');

  const env = { ...world.env, UPDATER_HOST_SECTION: section, UPDATER_HOST_CA: recorder.ca };
  const { driver, driverProcess } = await startDriven(HOST, { ...world, env }, ['--automation']);
  t.after(() => {
    const pid = programPid(world, HOST);
    if (pid && processAlive(pid)) process.kill(pid, 'SIGKILL');
    driverProcess.kill('SIGTERM');
  });
  await waitFor('the test page', async () => (await driver.executeScript('return window.__tavoShell?.label;')) === 'main', 30000);
  await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__messages = [];
     window.__tavoShell.listen('norr://updater-channel', (e) => window.__messages.push(e.payload)).then(() => done());`);

  recorder.configure({ [MANIFEST]: { status: 204 } });
  assert.deepEqual(await call(driver, 'check'), { ok: true, v: null });

  recorder.configure({
    [MANIFEST]: { body: JSON.stringify({ version: '0.20.0', notes: 'Faster', url: recorder.url('/package'), signature }) },
    '/package': { body_file: pkg, trickle: { chunk: 65536, delay: 0.01 } },
  });
  const found = await call(driver, 'check');
  assert.ok(found.ok, JSON.stringify(found));
  assert.deepEqual(Object.keys(found.v).sort(), ['body', 'currentVersion', 'date', 'rawJson', 'rid', 'version']);
  assert.equal(found.v.currentVersion, '0.19.2');
  assert.equal(found.v.body, 'Faster');
  assert.equal(found.v.date, null);

  const bytes = await call(driver, 'download', { rid: found.v.rid, onEvent: 5 });
  assert.ok(bytes.ok, JSON.stringify(bytes));
  assert.notEqual(bytes.v, found.v.rid);
  const messages = await waitFor('the channel messages', async () => {
    const got = await driver.executeScript('return window.__messages;');
    return got.length > 0 && got.at(-1).message.event === 'Finished' ? got : undefined;
  });
  assert.deepEqual(messages.map((m) => m.index), messages.map((_, i) => i), 'in the order sent');
  assert.ok(messages.every((m) => m.channel === 5));
  assert.deepEqual(messages[0].message, { event: 'Started', data: { contentLength: 200000 } });
  const sum = messages.filter((m) => m.message.event === 'Progress').reduce((n, m) => n + m.message.data.chunkLength, 0);
  assert.equal(sum, 200000);

  assert.deepEqual(await call(driver, 'install', { updateRid: found.v.rid, bytesRid: found.v.rid }),
    { ok: false, v: `The resource id ${found.v.rid} is invalid.` });
  assert.deepEqual(await call(driver, 'install', { updateRid: 7, bytesRid: bytes.v }), { ok: false, v: 'The resource id 7 is invalid.' });
  assert.deepEqual(await call(driver, 'download', { rid: 7, onEvent: 1 }), { ok: false, v: 'The resource id 7 is invalid.' });
  // The parked bytes are no program: the installation refuses them and both stay parked.
  const refused = await call(driver, 'install', { updateRid: found.v.rid, bytesRid: bytes.v, restartAfterInstall: false });
  assert.deepEqual(refused, { ok: false, v: 'invalid updater binary format' });
  assert.deepEqual(await call(driver, 'install', { updateRid: found.v.rid, bytesRid: bytes.v }), refused);
  const missing = await call(driver, 'download', { onEvent: 1 });
  assert.equal(missing.ok, false);
  assert.match(missing.v, /invalid args `rid` for command `download`/);
  assert.ok(processAlive(driverProcess.pid));
});
