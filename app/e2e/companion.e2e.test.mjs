// The phone companion of the real `tavo` program under xvfb-run, driven through WebKitWebDriver
// as a new user would: with the suite's switch on, Settings › Zarvo Remote pairs a phone; the QR
// code the page shows is rendered by rsvg-convert and read by zbarimg, and the test phone
// (test-support/programs/test_phone.py) claims the pairing with the link's key on the port the
// program publishes, offers a time entry and gets it delivered; a sibling application of the
// suite receives the pairing's key, and the phone's next welcome lists it with its port. The pane shows the claim code
// the phone computed from its handshake, the entry lands in the store and on the entries page
// with its notice on the panel,
// and after the unpairing in the pane the phone's key is refused; at quit the port file goes.
// Under its keyring entry the pairing's keys are read from gnome-keyring with secret-tool.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeWorld, processAlive, waitFor, webdriver } from './harness.mjs';
import { ORIGIN, byText, invoke, ok, openMain, shot, startMain, textOf, waitRows, windowWithLabel } from './program.mjs';

const { By } = webdriver;
const here = path.dirname(fileURLToPath(import.meta.url));
const PHONE = path.join(here, '..', '..', 'test-support', 'programs', 'test_phone.py');
const SVG_PREFIX = 'data:image/svg+xml;charset=utf-8,';
// Under the keyring's CTest entry the program keeps its keys in gnome-keyring.
const KEYRING = process.env.TAVO_E2E_KEYRING === '1';

// The suite's meetings application's companion on the same shared folder, ready after its first pass.
async function startSibling(t, world, shared) {
  const child = spawn(process.env.SIBLING, [path.join(world.dir, 'pelu-companion'), shared], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  t.after(() => child.kill('SIGTERM'));
  await waitFor('the sibling to be ready', () => output.includes('ready'), 20000);
  return child;
}

const sharedFile = (shared) => JSON.parse(fs.readFileSync(path.join(shared, 'pairings.json'), 'utf8'));

// A pairing's key as secret-tool reads it from the keyring; empty when there is none.
function keyringKey(id, label) {
  const read = spawnSync('secret-tool', ['lookup', 'service', 'app.quabil.tavo.remote', 'account', `zarvo-remote-${id}-${label}`], { encoding: 'utf8' });
  return read.stdout.trim();
}

// The test phone's lines, one JSON message each.
function phone(port, keyHex, steps) {
  const ran = spawnSync('/usr/bin/python3', [PHONE, String(port), keyHex, ...steps], { encoding: 'utf8', timeout: 30000 });
  assert.equal(ran.status, 0, `the test phone failed: ${ran.stdout}${ran.stderr}`);
  return ran.stdout.trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// Six digits from the first four bytes of the handshake hash, as two groups of three.
function claimCode(hashHex) {
  const v = Buffer.from(hashHex, 'hex').readUInt32BE(0) % 1_000_000;
  return `${String(Math.floor(v / 1000)).padStart(3, '0')} ${String(v % 1000).padStart(3, '0')}`;
}

// The link in the QR code as a phone's camera reads it.
function readQr(svg, dir) {
  const svgFile = path.join(dir, 'pairing.svg');
  const pngFile = path.join(dir, 'pairing.png');
  fs.writeFileSync(svgFile, svg);
  const drawn = spawnSync('rsvg-convert', ['-o', pngFile, svgFile], { encoding: 'utf8' });
  assert.equal(drawn.status, 0, drawn.stderr);
  const read = spawnSync('zbarimg', ['--raw', '-q', pngFile], { encoding: 'utf8' });
  assert.equal(read.status, 0, read.stderr);
  return read.stdout.trim();
}

test('a new user pairs a phone, receives its time and unpairs it', async (t) => {
  const world = makeWorld('companion');
  const shared = path.join(world.env.ZARVO_CONTAINER_DIR, 'remote');
  fs.mkdirSync(shared, { recursive: true });
  fs.writeFileSync(path.join(shared, 'enabled'), 'on\n');
  const env = KEYRING ? { TAVO_SECRET_STORE: '' } : {};
  const { driver, db, pid, quitting } = await startMain(t, 'companion', 'page=einstellungen&pane=companion', { world, env });
  await startSibling(t, world, shared);

  const pair = await waitFor('the pair button', async () => {
    const found = await driver.findElements(By.css('.pane[data-pane="companion"] [data-setting="companion-pair"] button'));
    return found[0];
  }, 30000);
  await pair.click();
  const img = await waitFor('the QR code', async () => (await driver.findElements(By.css('[data-testid="companion-offer"][data-state="showing"] img')))[0], 20000);
  const src = await img.getAttribute('src');
  assert.ok(src.startsWith(SVG_PREFIX), src.slice(0, 40));
  await shot(driver, 'companion-offer');

  const link = readQr(decodeURIComponent(src.slice(SVG_PREFIX.length)), world.dir);
  assert.ok(link.startsWith('zarvo-remote://pair?'), link.slice(0, 30));
  const params = new URLSearchParams(link.slice(link.indexOf('?') + 1));
  assert.equal(params.get('app'), 'tavo');
  const id = params.get('id');
  assert.match(id, /^[0-9a-f]{32}$/);
  const pairings = sharedFile(shared);
  assert.ok(pairings.pairings.some((p) => p.id === id && p.originApp === 'tavo'));
  const qrKey = Buffer.from(params.get('key'), 'base64url').toString('hex');
  const portFile = path.join(shared, 'apps', 'tavo.port');
  const port = Number(fs.readFileSync(portFile, 'utf8'));

  // The panel's page, where the notice of a phone entry shows.
  const mainWindow = await driver.getWindowHandle();
  const panelWindow = await waitFor('the panel window', () => windowWithLabel(driver, 'panel'), 30000);
  await driver.switchTo().window(panelWindow);
  await driver.get(`${ORIGIN}/index.html`);
  await driver.switchTo().window(mainWindow);

  // The phone claims the pairing, stores its new key and delivers a time of the last hour; its
  // receipt and recording are for the suite's other applications.
  const now = Math.floor(Date.now() / 1000);
  const entryId = '5d0c9b1e-2f3a-4b5c-8d6e-7f8091a2b3c4';
  const entryFile = path.join(world.dir, 'entry.json');
  fs.writeFileSync(entryFile, JSON.stringify({ id: entryId, start: now - 3600, end: now - 600, utcOffsetSecs: 0, note: 'Site visit from the phone' }));
  const lines = phone(port, qrKey, ['recv', 'claim=Pixel 9', 'recv', 'key_stored', `offer=${entryId}:@${entryFile}`, 'chunks', 'recv',
    'offer=6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a40:900:receipt', 'recv', 'offer=6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a41:900:recording', 'recv', 'bye']);
  const byType = (type) => lines.find((l) => l.t === type);
  assert.equal(byType('reply')?.code, 0, JSON.stringify(lines));
  assert.equal(byType('welcome')?.claim_required, true, JSON.stringify(lines));
  const newKey = byType('new_key')?.key;
  assert.equal(newKey?.length, 43, JSON.stringify(lines));
  assert.equal(byType('delivered')?.item_id, entryId, JSON.stringify(lines));
  const rejected = lines.filter((l) => l.t === 'rejected');
  assert.deepEqual(rejected.map((l) => l.reason), ['rejected.notAccepted', 'rejected.notAccepted'], JSON.stringify(lines));
  assert.deepEqual(fs.readdirSync(path.join(world.dir, 'data', 'companion', 'staging')), []);
  const code = claimCode(byType('handshake_hash').hex);
  if (KEYRING) {
    assert.equal(keyringKey(id, 'qr'), params.get('key'));
    assert.equal(keyringKey(id, 'key'), newKey);
  }

  // The pane shows the phone as paired, with the code the phone shows.
  await waitFor('the claim code in the pane', async () => {
    const shown = await textOf(driver, '[data-testid="companion-claim-code"]');
    return shown?.includes(code);
  }, 20000);
  assert.ok((await textOf(driver, '[data-testid="companion-offer"]')).includes('Pixel 9'));
  await shot(driver, 'companion-paired');

  // The entry has no project: the panel says so.
  await driver.switchTo().window(panelWindow);
  const toast = await byText(driver, '.zr-toast', 'From your phone: the time');
  assert.match(await driver.executeScript('return arguments[0].textContent;', toast), /has no project/);
  await driver.switchTo().window(mainWindow);

  // The sibling receives the key sealed to it, becomes a holder, and the phone hears of it.
  await waitFor('the sibling to hold the key', () => sharedFile(shared).pairings.find((p) => p.id === id)?.holders.includes('pelu'), 120000);
  const peluPortFile = path.join(shared, 'apps', 'pelu.port');
  await waitFor('the sibling to listen', () => fs.existsSync(peluPortFile), 30000);
  const newKeyHex = Buffer.from(newKey, 'base64url').toString('hex');
  const again = phone(port, newKeyHex, ['recv', 'bye']);
  const welcome = again.find((l) => l.t === 'welcome');
  assert.ok(welcome?.apps.includes('pelu') && welcome.apps.includes('tavo'), JSON.stringify(again));
  assert.ok(welcome.ports.some(([app, p]) => app === 'pelu' && p === Number(fs.readFileSync(peluPortFile, 'utf8'))), JSON.stringify(again));

  const rows = await waitRows(db, 'the phone entry', (r) => r.some((e) => e.description === 'Site visit from the phone'));
  const stored = rows.find((e) => e.description === 'Site visit from the phone');
  assert.equal(stored.project_id, null);
  assert.equal(stored.duration, 50); // minutes

  await openMain(driver, 'page=eintraege');
  await byText(driver, 'main', 'Site visit from the phone');
  await shot(driver, 'companion-entry');

  // Unpairing in the pane: the phone's key opens no session any more.
  await openMain(driver, 'page=einstellungen&pane=companion');
  const row = `[data-testid="companion-phone-${id}"]`;
  const unpair = await waitFor('the phone row', async () => (await driver.findElements(By.css(`${row} button`)))[0], 20000);
  await unpair.click();
  const confirm = await waitFor('the confirmation', async () => {
    const buttons = await driver.findElements(By.css(`${row} [role="group"] button`));
    return buttons.at(-1);
  });
  await confirm.click();
  await waitFor('the phone to be gone', async () => (await driver.findElements(By.css(row))).length === 0, 20000);
  const revoked = sharedFile(shared);
  assert.ok(revoked.revoked.some((r) => r.id === id));
  assert.ok(!revoked.pairings.some((p) => p.id === id));
  const refused = spawnSync('/usr/bin/python3', [PHONE, String(port), newKeyHex, 'recv'], { encoding: 'utf8', timeout: 30000 });
  assert.ok(!refused.stdout.includes('"handshake_hash"'), refused.stdout);
  if (KEYRING) assert.deepEqual([keyringKey(id, 'qr'), keyringKey(id, 'key')], ['', '']);
  // The sibling lets go of the pairing too: no sealed key is left for anyone.
  await waitFor('the sibling to stop listening', () => !fs.existsSync(peluPortFile), 120000);
  const sealed = path.join(shared, 'sealed');
  assert.deepEqual(fs.existsSync(sealed) ? fs.readdirSync(sealed) : [], []);

  // A new offer starts the listener again; at quit its port file goes.
  await ok(driver, 'companion_start_pairing');
  await waitFor('the port file', () => fs.existsSync(portFile));
  quitting();
  const quit = invoke(driver, 'quit_app').catch(() => undefined);
  await waitFor('the program to end', () => !processAlive(pid), 20000);
  await quit;
  assert.ok(!fs.existsSync(portFile), 'the port file stays after quit');
  assert.match(world.log(), /shutdown: zarvo remote listener/);
});
