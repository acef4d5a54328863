// The real `tavo` program with its tray on a notification-area host's watcher (a private
// session bus; test-support's status host plays the host), driven through WebKitWebDriver:
// a first start's onboarding, the panel opened from the tray, a timer started in the panel that
// the mini timer and the tray menu show and that the mini timer stops; then timers left running
// by a crash, asked about at the next start in a native dialog (answered through the X11 probe)
// and, with TAVO_ALERTS=webview, in the panel page. Every step is checked in the store file
// (sqlite3) and kept as a screenshot. STATUS_HOST names the host, X11_PROBE the probe.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { webdriver, waitFor, processAlive, makeWorld } from './harness.mjs';
import {
  ARTIFACTS, ORIGIN, PROGRAM, byText, closeOnboardingFinish, completeOnboarding, onboardedCatalog, shot, sql,
  startPanel,
  windowWithLabel,
} from './program.mjs';
import { StatusHost } from '../../test-support/js/status_host.mjs';

const { By } = webdriver;

const PROBE = process.env.X11_PROBE;
assert.ok(PROBE && fs.existsSync(PROBE), 'X11_PROBE must name the built X11 probe');
assert.ok(process.env.STATUS_HOST && fs.existsSync(process.env.STATUS_HOST), 'STATUS_HOST must name the status host');
assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, 'the test runs on a private session bus');

// One world for the whole file: the later starts find the store the first one left.
const world = makeWorld('tray');
const db = path.join(world.dir, 'data', 'tavo.sqlite');
let host;
let catalog;

before(async () => {
  host = await StatusHost.start(process.env.STATUS_HOST);
});

after(() => host?.stop());

// ---- the host's and the X server's view -----------------------------------------------------

async function menuEntry(prefix) {
  return waitFor(`the tray menu entry "${prefix}…"`, async () =>
    (await host.menu()).find((e) => e.label.startsWith(prefix)));
}

function windowTitles() {
  const result = spawnSync(PROBE, ['titles'], { encoding: 'utf8' });
  return result.status === 0 ? result.stdout.split('\n').filter(Boolean) : [];
}

// The whole screen, as a user sees it: native dialogs included.
function screenShot(name) {
  const result = spawnSync(PROBE, ['shot', path.join(ARTIFACTS, `tray-${name}.png`)], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
}

async function answerDialog(title, keys, name) {
  await waitFor(`the dialog "${title}"`, () => windowTitles().includes(title), 30000);
  screenShot(name);
  for (const key of keys) {
    const typed = spawnSync(PROBE, ['key', title, key], { encoding: 'utf8' });
    assert.equal(typed.status, 0, `typing ${key} into "${title}"`);
  }
  await waitFor(`the dialog "${title}" to close`, () => !windowTitles().includes(title));
}

const visibility = (driver) => driver.executeScript('return document.visibilityState;');

// ---- the store -------------------------------------------------------------------------------

const entry = (id) => sql(db, `SELECT id, start_time, end_time, duration, is_running, last_heartbeat FROM time_entry WHERE id = '${id}'`)[0];
const running = () => sql(db, 'SELECT id, project_id, is_running, end_time FROM time_entry WHERE is_running = 1');
const dbTime = (date) => date.toISOString().replace('T', ' ').replace('Z', '');
const instant = (text) => new Date(`${text.replace(' ', 'T')}Z`).getTime();

// A timer left running by a program that ended without stopping it: its last heartbeat well
// over the 90 s after which a start takes it for an orphan.
function leaveRunning(id) {
  const now = Math.floor(Date.now() / 60000) * 60000;
  const start = new Date(now - 50 * 60000);
  const heartbeat = new Date(now - 20 * 60000);
  execFileSync('sqlite3', [db, `INSERT INTO time_entry
    (id, client_id, project_id, entry_description, start_time, duration, is_running, is_manual, billable, last_heartbeat, created_at, updated_at)
    VALUES ('${id}', '${catalog.clientId}', '${catalog.projectId}', 'Before the crash', '${dbTime(start)}', 0, 1, 0, 1,
            '${dbTime(heartbeat)}', '${dbTime(start)}', '${dbTime(heartbeat)}')`]);
  return { start: start.getTime(), heartbeat: heartbeat.getTime() };
}

// What each answer leaves: the entry running again, ended at its last heartbeat, or gone.
function checkAnswer(id, choice, times) {
  const row = entry(id);
  if (choice === 'discard') {
    assert.equal(row, undefined, 'a discarded entry is deleted');
    return;
  }
  assert.ok(row, `the entry ${id} is kept`);
  if (choice === 'resume') {
    assert.equal(row.is_running, 1, JSON.stringify(row));
    assert.equal(row.end_time, null, JSON.stringify(row));
    assert.equal(instant(row.start_time), times.start, 'the resumed entry keeps its start');
  } else {
    assert.equal(row.is_running, 0, JSON.stringify(row));
    assert.equal(instant(row.end_time), times.heartbeat, 'the entry ends at its last heartbeat');
    assert.equal(row.duration, 30, JSON.stringify(row));
  }
}

// ---- the tests -------------------------------------------------------------------------------

test('the tray on a host: the panel from the tray, a timer started there in the mini timer and the tray menu, stopped in the mini timer', async (t) => {
  const program = await startPanel(t, 'tray', { world });
  const { driver } = program;
  const panel = await driver.getWindowHandle();
  await waitFor('the tray item registered with the host', async () => (await host.items()).length > 0, 60000);

  // First start: the onboarding leaves the first client and project, and their timer running.
  await completeOnboarding(driver, 'Nordwind', 'Website');
  catalog = await onboardedCatalog(db, 'Nordwind', 'Website');
  await closeOnboardingFinish(driver);

  // The onboarding's timer, stopped from the tray menu.
  const first = await waitFor('the onboarding timer', () => (running().length === 1 ? running()[0] : undefined));
  const stopFirst = await menuEntry('■ Stop – ');
  assert.deepEqual(await host.click(stopFirst.id), { ok: true });
  await waitFor('the onboarding timer to end', () => entry(first.id)?.is_running === 0);

  // A click on the icon closes the panel that is open; the next one opens it again.
  await waitFor('the panel on screen', async () => (await visibility(driver)) === 'visible');
  assert.deepEqual(await host.secondaryActivate(), { ok: true });
  await waitFor('the panel to hide', async () => (await visibility(driver)) === 'hidden');
  assert.deepEqual(await host.secondaryActivate(), { ok: true });
  await waitFor('the panel to show', async () => (await visibility(driver)) === 'visible');
  await waitFor('the project in the panel', async () => (await driver.findElements(By.css('[data-testid=panel-clients]'))).length > 0);
  await shot(driver, 'tray-panel-from-tray');

  // The project's start button in the panel starts its timer.
  const client = await byText(driver, '[data-testid=panel-clients] button[aria-expanded]', 'Nordwind');
  if ((await client.getAttribute('aria-expanded')) !== 'true') await client.click();
  const start = await waitFor('the start button of Website', () => driver.executeScript(
    "return document.querySelector('[data-testid=panel-clients] button[aria-label=\"Start Website\"]');"));
  await start.click();
  const timer = await waitFor('the new timer', () => {
    const rows = running();
    return rows.length === 1 && rows[0].id !== first.id ? rows[0] : undefined;
  });
  assert.equal(timer.project_id, catalog.projectId);
  // The panel steps aside once its start went through.
  await waitFor('the panel to hide after the start', async () => (await visibility(driver)) === 'hidden');

  // The tray menu shows it.
  const stopEntry = await menuEntry('■ Stop – ');
  assert.match(stopEntry.label, /Website/);

  // The mini timer shows it (switched on from the tray menu, as a user would).
  const miniToggle = await menuEntry('Mini timer');
  assert.deepEqual(await host.click(miniToggle.id), { ok: true });
  const mini = await waitFor('the mini window', () => windowWithLabel(driver, 'mini'), 15000);
  await driver.switchTo().window(mini);
  await driver.get(`${ORIGIN}/index.html`);
  const stop = await waitFor('the mini timer running', () => driver.executeScript(
    "return document.querySelector('[data-testid=mini] button.action.stop');"), 15000);
  assert.match(await driver.executeScript("return document.querySelector('[data-testid=mini-bar]').textContent;"), /Website/);
  await waitFor('the mini timer on screen', async () => (await visibility(driver)) === 'visible');
  await shot(driver, 'tray-mini-running');
  screenShot('mini-and-panel');

  // Stopping it in the mini timer ends the entry.
  await stop.click();
  await waitFor('the entry to end', () => entry(timer.id)?.is_running === 0);
  const ended = entry(timer.id);
  assert.ok(ended.end_time, JSON.stringify(ended));
  assert.equal(running().length, 0);
  await waitFor('the tray menu without a stop entry', async () =>
    !(await host.menu()).some((e) => e.label.startsWith('■ Stop – ')));
  await waitFor('the mini timer idle', () => driver.executeScript(
    "return document.querySelector('[data-testid=mini] button.action.stop') === null;"));
  await shot(driver, 'tray-mini-stopped');
  await driver.switchTo().window(panel);
  await program.kill();
});

test('a timer left running by a crash: each answer of the native recovery dialog', async () => {
  assert.ok(catalog, 'the first test made the catalogue');
  // The dialog's buttons: "Continue Until Now" (focused), "Discard", and "Stop at Last
  // Heartbeat" in the cancel button's place, which closing the dialog chooses as well.
  const answers = [
    { choice: 'resume', keys: ['Return'] },
    { choice: 'discard', keys: ['Tab', 'Return'] },
    { choice: 'stopAtHeartbeat', keys: ['Escape'] },
  ];
  for (const { choice, keys } of answers) {
    const id = `crash-native-${choice}`;
    execFileSync('sqlite3', ['-cmd', '.timeout 10000', db, 'UPDATE time_entry SET is_running = 0 WHERE is_running = 1']);
    const times = leaveRunning(id);
    const program = spawn(PROGRAM, [], { env: world.env, stdio: 'ignore' });
    try {
      await waitFor(`the orphan ${id} stopped at its heartbeat while the question waits`,
        () => entry(id)?.is_running === 0, 30000);
      await answerDialog('Timer Recovery', keys, `recovery-native-${choice}`);
      await waitFor(`the answer ${choice} in the store`, () => {
        try { checkAnswer(id, choice, times); return true; } catch { return false; }
      });
      checkAnswer(id, choice, times);
    } finally {
      program.kill('SIGKILL');
      await waitFor('the program to end', () => !processAlive(program.pid));
    }
  }
});

test('a timer left running by a crash: with TAVO_ALERTS=webview the question is an alert in the panel page', async (t) => {
  assert.ok(catalog, 'the first test made the catalogue');
  const answers = [
    { choice: 'stopAtHeartbeat', label: 'Stop at Last Heartbeat', logged: 'StopAtHeartbeat' },
    { choice: 'resume', label: 'Continue Until Now', logged: 'Resume' },
    { choice: 'discard', label: 'Discard', logged: 'Discard' },
  ];
  const question = "[...document.querySelectorAll('[role=alertdialog], [role=dialog]')].find((d) => d.textContent.includes('Timer Recovery')) ?? null";
  for (const { choice, label, logged } of answers) {
    const id = `crash-webview-${choice}`;
    execFileSync('sqlite3', ['-cmd', '.timeout 10000', db, 'UPDATE time_entry SET is_running = 0 WHERE is_running = 1']);
    const times = leaveRunning(id);
    const program = await startPanel(t, 'tray', { world, env: { TAVO_ALERTS: 'webview' } });
    const { driver } = program;
    // The alert waits in the queue until the panel page has reported ready, then opens there.
    const dialog = await waitFor('the recovery question in the panel page', () => driver.executeScript(`return ${question};`), 30000);
    assert.match(await driver.executeScript('return arguments[0].textContent;', dialog), /Tavo quit unexpectedly while a timer had been running since \d{2}:\d{2}/);
    assert.ok(!windowTitles().includes('Timer Recovery'), 'no native dialog in the webview presentation');
    assert.equal(entry(id)?.is_running, 0, 'the orphan waits stopped at its heartbeat');
    await waitFor('the panel on screen', async () => (await visibility(driver)) === 'visible');
    await shot(driver, `tray-recovery-webview-${choice}`);
    screenShot(`recovery-webview-${choice}`);
    await (await byText(driver, '[role=alertdialog] button, [role=dialog] button', label, { exact: true })).click();
    await waitFor(`the answer ${choice} in the store`, () => {
      try { checkAnswer(id, choice, times); return true; } catch { return false; }
    });
    checkAnswer(id, choice, times);
    await waitFor('the question to close', () => driver.executeScript(`return ${question} === null;`));
    assert.match(world.log(), new RegExp(`recovery \\S+ resolved: ${logged}`));
    await program.kill();
  }
});
