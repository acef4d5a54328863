// End-to-end tests of the real `tavo` program in the real engine, under the X server that
// xvfb-run provides, driven through WebKitWebDriver with the shell's WebDriver client.
// TAVO_PROGRAM names the program, TAVO_E2E_ARTIFACTS the folder for screenshots, X11_PROBE the
// helper that reads window titles and types keys for the native dialogs WebDriver cannot see.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { webdriver, waitFor, processAlive, makeWorld, run, settle, startDriven } from './harness.mjs';
import { windowWithLabel } from './program.mjs';

const { By, until } = webdriver;

const PROGRAM = process.env.TAVO_PROGRAM;
const ARTIFACTS = process.env.TAVO_E2E_ARTIFACTS ?? path.join(os.tmpdir(), 'tavo-e2e-artifacts');
const PROBE = process.env.X11_PROBE;
assert.ok(PROGRAM && fs.existsSync(PROGRAM), 'TAVO_PROGRAM must name the built program');
assert.ok(PROBE && fs.existsSync(PROBE), 'X11_PROBE must name the built X11 probe');
fs.mkdirSync(ARTIFACTS, { recursive: true });

test('--build-info prints its three lines and exits 0', async () => {
  const result = await run(PROGRAM, ['--build-info'], { env: makeWorld('info').env });
  assert.equal(result.code, 0);
  assert.equal(result.output, 'version=0.19.2\narch=x86_64\nos=linux\n');
});

const world = makeWorld('driven');
let driverProcess;
let driver;
let pid;

before(async () => {
  ({ driver, driverProcess } = await startDriven(PROGRAM, world, ['--automation']));
  await waitFor('the set-up hook', () => world.log().includes('quit on session end: listening for'));
  // The toggle shortcut is grabbed on the X server from the stored setting.
  await waitFor('the toggle shortcut', () => world.log().includes('toggle shortcut: Active'));
  assert.match(world.log(), /toggle shortcut registered: Ctrl\+Alt\+T/);
  const lock = fs.readdirSync(path.join(world.dir, 'zarvo'), { recursive: true });
  assert.ok(lock.length > 0, 'the suite folder was used');
  pid = await waitFor('the program pid', () => {
    const result = spawnSyncPgrep();
    return result;
  });
});

function spawnSyncPgrep() {
  // The program is the WebDriver's child; find it by its runtime folder in its environment.
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const exe = fs.readlinkSync(`/proc/${entry}/exe`);
      if (exe !== fs.realpathSync(PROGRAM)) continue;
      const environ = fs.readFileSync(`/proc/${entry}/environ`, 'utf8');
      if (environ.includes(`XDG_RUNTIME_DIR=${world.dir}\0`)) return Number(entry);
    } catch { /* gone or not ours */ }
  }
  return undefined;
}

after(async () => {
  if (pid && processAlive(pid)) process.kill(pid, 'SIGKILL');
  if (driverProcess) driverProcess.kill('SIGTERM');
});

test('a page in the main window calls get_snapshot through the page API and shows the result', async () => {
  const main = await waitFor('the main page', () => windowWithLabel(driver, 'main'));
  await driver.switchTo().window(main);
  await driver.wait(until.elementTextMatches(await driver.findElement(By.id('snapshot')), /^version 0\.19\.2 revision \d+/), 15000);
  assert.equal(await driver.findElement(By.id('main-only')).getText(), 'answered false');
  // A body's refusal reaches the page as the call's rejection: this copy is no self-updating install.
  assert.equal(await driver.findElement(By.id('unknown')).getText(),
    'refused: This Tavo does not update itself. Updates come with the installer or through the package manager.');
  await settle(driver);
  fs.writeFileSync(path.join(ARTIFACTS, 'tavo-main-window.png'), await driver.takeScreenshot(), 'base64');
});

test('a page in the mini window is refused a command the access table does not grant it', async () => {
  const mini = await waitFor('the mini page', () => windowWithLabel(driver, 'mini'));
  await driver.switchTo().window(mini);
  await driver.wait(until.elementTextIs(await driver.findElement(By.id('main-only')), 'refused: Command whats_new_from_swift not allowed by ACL'), 15000);
  assert.match(await driver.findElement(By.id('snapshot')).getText(), /^version 0\.19\.2/);
});

test('the windows carry the application icon at the system icon size', async () => {
  await waitFor('the main page', () => windowWithLabel(driver, 'main'));
  const lines = await waitFor('titled windows', () => {
    const result = spawnSync(PROBE, ['icons'], { encoding: 'utf8' });
    const found = result.status === 0 ? result.stdout.split('\n').filter(Boolean) : [];
    return found.length > 0 ? found : undefined;
  });
  for (const line of lines) assert.match(line, /\t48x48$/, `window icon of ${line}`);
});

test('a second start hands its arguments to the first process and exits 0', async () => {
  const second = await run(PROGRAM, ['--toggle'], { env: world.env });
  assert.equal(second.code, 0, second.output);
  await waitFor('the handover', () => world.log().includes('second instance: 1 argument(s)'));
  const link = await run(PROGRAM, ['tavo://timer/stop'], { env: world.env });
  assert.equal(link.code, 0, link.output);
  await waitFor('the link', () => world.log().includes('tavo://timer: invalid deep link'));
  assert.ok(processAlive(pid), 'the first instance keeps running');
});

test('the web views keep their data inside the program\'s data folder, nothing in the home', async () => {
  // The page has run (and kept its local storage); WebKit's own folders name the program.
  const main = await waitFor('the main page', () => windowWithLabel(driver, 'main'));
  await driver.switchTo().window(main);
  await driver.executeScript("localStorage.setItem('tavo.e2e', 'kept');");
  const data = path.join(world.dir, 'data', 'webview');
  await waitFor('the website data in the data folder', () => fs.existsSync(data) && fs.readdirSync(data, { recursive: true }).length > 0);
  for (const folder of [world.folders.XDG_DATA_HOME, world.folders.XDG_CACHE_HOME, path.join(world.dir, '.local', 'share'), path.join(world.dir, '.cache')]) {
    assert.ok(!fs.existsSync(path.join(folder, 'app.quabil.tavo')), `nothing in ${folder}/app.quabil.tavo`);
  }
});

test('kill -TERM ends the program through the quit path with exit code 0', async () => {
  process.kill(pid, 'SIGTERM');
  await waitFor('the program to end', () => !processAlive(pid), 15000);
  const log = world.log();
  assert.match(log, /shutdown: CTRL_BREAK_EVENT received — quitting/);
  assert.match(log, /shutting down/);
  assert.match(log, /shutdown: exit requested \(code 0\)/);
  assert.match(log, /shutdown: event loop exit/);
});

test('a program started directly ends on SIGTERM with exit code 0', async () => {
  const direct = makeWorld('direct');
  const child = spawn(PROGRAM, [], { env: direct.env, stdio: 'ignore' });
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  await waitFor('the set-up hook', () => direct.log().includes('quit on session end: listening for'));
  child.kill('SIGTERM');
  const { code, signal } = await ended;
  assert.equal(signal, null);
  assert.equal(code, 0);
});

function windowTitles() {
  const result = spawnSync(PROBE, ['titles'], { encoding: 'utf8' });
  return result.status === 0 ? result.stdout.split('\n').filter(Boolean) : [];
}

test('a store of a newer release shows the start-up failure dialog in German until it is closed', async (t) => {
  const newer = makeWorld('newer');
  // A first start makes the store and the settings; then a newer release's migration is
  // recorded in the store and the settings ask for German.
  const first = spawn(PROGRAM, [], { env: newer.env, stdio: 'ignore' });
  const firstEnded = new Promise((resolve) => first.on('exit', resolve));
  await waitFor('the first start', () => newer.log().includes('quit on session end: listening for'));
  first.kill('SIGTERM');
  await firstEnded;
  const store = path.join(newer.dir, 'data', 'tavo.sqlite');
  const marked = spawnSync('sqlite3', [store, "INSERT INTO grdb_migrations (identifier) VALUES ('v9_future')"]);
  assert.equal(marked.status, 0, String(marked.stderr));
  const settingsFile = path.join(newer.dir, 'config', 'settings.json');
  const settings = JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
  fs.writeFileSync(settingsFile, JSON.stringify({ ...settings, language: 'de' }));

  const failing = spawn(PROGRAM, [], { env: newer.env, stdio: 'ignore' });
  const ended = new Promise((resolve) => failing.on('exit', (code, signal) => resolve({ code, signal })));
  t.after(() => { if (failing.exitCode === null && failing.signalCode === null) failing.kill('SIGKILL'); });
  await waitFor('the failure line', () =>
    newer.log().includes('startup failed, Tavo will quit: the data store was written by a newer Tavo (migration v9_future)'));
  await waitFor('the dialog', () => windowTitles().includes('Tavo kann nicht starten'));

  // While the dialog shows, a second start hands over and is ignored.
  const second = await run(PROGRAM, ['--toggle'], { env: newer.env });
  assert.equal(second.code, 0, second.output);

  const closed = spawnSync(PROBE, ['key', 'Tavo kann nicht starten', 'Escape']);
  assert.equal(closed.status, 0, 'the dialog took the key');
  const { code, signal } = await Promise.race([
    ended,
    new Promise((_, reject) => setTimeout(() => reject(new Error('the program did not end')), 15000)),
  ]);
  assert.equal(signal, null);
  assert.equal(code, 1);
  const log = newer.log();
  assert.doesNotMatch(log, /second instance:/);
  assert.match(log, /shutdown: exit requested \(code 1\)/);
});
