// End-to-end tests of the main window in the real `tavo` program under xvfb-run, driven
// through WebKitWebDriver: navigation of an open page, close protection, a second start that
// brings a closed main window back, its size kept across a restart, and the quit command.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { webdriver, waitFor, processAlive, makeWorld, run, settle, startDriven } from './harness.mjs';
import { ARTIFACTS, PROGRAM, programPid, windowWithLabel } from './program.mjs';

const { By } = webdriver;

async function startProgram(world) {
  const started = await startDriven(PROGRAM, world, ['--automation']);
  await waitFor('the set-up hook', () => world.log().includes('quit on session end: listening for'));
  const pid = await waitFor('the program pid', () => programPid(world));
  return { ...started, pid };
}

async function stopProgram({ driverProcess, pid }) {
  if (pid && processAlive(pid)) process.kill(pid, 'SIGKILL');
  driverProcess?.kill('SIGTERM');
}

// Waits until the element shows the text; the error names what it showed last.
async function waitText(driver, id, want) {
  let last;
  try {
    await waitFor(`#${id} to read ${want}`, async () => {
      last = await driver.findElement(By.id(id)).getText();
      return last === want;
    }, 15000);
  } catch (e) {
    throw new Error(`${e.message}; it reads ${JSON.stringify(last)}`);
  }
}

async function invokeFromPage(driver, command, args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__tavoShell.invoke(arguments[0], arguments[1]).then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: String(e) }));`,
    command, args);
}

test('an open main page is told where to go, keeps itself open with unsaved input, and comes back on a second start', async (t) => {
  const world = makeWorld('main-route');
  const program = await startProgram(world);
  t.after(() => stopProgram(program));
  const { driver } = program;

  const main = await waitFor('the main page', () => windowWithLabel(driver, 'main'));
  await driver.switchTo().window(main);
  await waitText(driver, 'route', '?page=heute');

  // open_main_window on an open window navigates its page.
  const opened = await invokeFromPage(driver, 'open_main_window', { page: 'einstellungen', section: 'palette' });
  assert.deepEqual(opened, { ok: true, v: null });
  await waitText(driver, 'navigate', '{"page":"einstellungen","pane":null,"section":"palette"}');
  const settings = await invokeFromPage(driver, 'open_settings_window', { tab: 'backup', section: 'a b' });
  assert.equal(settings.ok, false, 'the panel alone may ask for the settings window');

  // With unsaved input a close asks the page instead of closing.
  assert.deepEqual(await invokeFromPage(driver, 'main_set_dirty', { dirty: true }), { ok: true, v: null });
  assert.deepEqual(await invokeFromPage(driver, 'close_main_window', { force: false }), { ok: true, v: null });
  await waitText(driver, 'navigate', 'close requested null');
  await settle(driver);
  fs.writeFileSync(path.join(ARTIFACTS, 'tavo-main-close-requested.png'), await driver.takeScreenshot(), 'base64');

  // Forced, the window goes; the application stays.
  await invokeFromPage(driver, 'close_main_window', { force: true }).catch(() => undefined);
  await waitFor('the main window to close', async () => (await windowWithLabel(driver, 'main')) === undefined);
  assert.ok(processAlive(program.pid), 'closing the main window does not quit');

  // A second start without arguments shows the panel; from there the main window comes back,
  // at today's page.
  const second = await run(PROGRAM, [], { env: world.env });
  assert.equal(second.code, 0, second.output);
  await waitFor('the handover', () => world.log().includes('second instance: 0 argument(s)'));
  const panel = await waitFor('the panel page', () => windowWithLabel(driver, 'panel'));
  await driver.switchTo().window(panel);
  // The panel is shown (opened for the start, the onboarding or this second start, as the
  // timing falls): the last thing its page heard is a panel://shown.
  let events = '';
  await waitFor('the panel shown after the second start', async () => {
    events = await driver.findElement(By.id('events')).getText();
    return events.lastIndexOf('panel://shown') > events.lastIndexOf('panel://hidden');
  }).catch((e) => { throw new Error(`${e.message}; the panel heard: ${events}`); });
  assert.deepEqual(await invokeFromPage(driver, 'open_main_window', {}), { ok: true, v: null });
  const again = await waitFor('the main window again', () => windowWithLabel(driver, 'main'));
  await driver.switchTo().window(again);
  await waitText(driver, 'route', '?page=heute');
  // The flag went with the old window: the new one closes without asking.
  assert.deepEqual(await invokeFromPage(driver, 'main_set_dirty', { dirty: false }), { ok: true, v: null });
});

test('the main window keeps its size across a restart, and quit_app leaves no write-ahead log behind', async (t) => {
  const world = makeWorld('main-size');
  const sizes = path.join(world.dir, 'config', 'window-sizes.json');

  const first = await startProgram(world);
  t.after(() => stopProgram(first));
  let main = await waitFor('the main page', () => windowWithLabel(first.driver, 'main'));
  await first.driver.switchTo().window(main);
  const before = await first.driver.manage().window().getRect();
  const wanted = { width: 1000, height: 650 };
  assert.notDeepEqual({ width: before.width, height: before.height }, wanted);
  await first.driver.manage().window().setRect(wanted);
  await waitFor('the new size', async () => {
    const rect = await first.driver.manage().window().getRect();
    return rect.width === wanted.width && rect.height === wanted.height;
  });
  // Quitting through the command saves the size and stops the store cleanly.
  const quit = invokeFromPage(first.driver, 'quit_app', {}).catch(() => undefined);
  await waitFor('the program to end', () => !processAlive(first.pid), 20000);
  await quit;
  first.driverProcess.kill('SIGTERM');
  const log = world.log();
  assert.match(log, /shutdown: exit requested \(code 0\)/);
  const kept = JSON.parse(fs.readFileSync(sizes, 'utf8'));
  const entries = Object.values(kept);
  assert.equal(entries.length, 1, JSON.stringify(kept));
  assert.deepEqual(entries[0], wanted);
  const wal = path.join(world.dir, 'data', 'tavo.sqlite-wal');
  assert.ok(!fs.existsSync(wal) || fs.statSync(wal).size === 0, 'no write-ahead log data after quit_app');

  const second = await startProgram(world);
  t.after(() => stopProgram(second));
  main = await waitFor('the main page', () => windowWithLabel(second.driver, 'main'));
  await second.driver.switchTo().window(main);
  await waitFor('the remembered size', async () => {
    const rect = await second.driver.manage().window().getRect();
    return rect.width === wanted.width && rect.height === wanted.height;
  });
});
