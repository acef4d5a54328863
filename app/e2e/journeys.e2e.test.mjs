// The user's journeys through the real `tavo` program with its embedded page, under xvfb-run,
// driven through WebKitWebDriver: the timer, manual-entry, edit and delete journey once through
// the page API and once through the Today page, and the settings page's language, theme,
// rounding and reset. Every step is checked in the store file with the sqlite3 command line,
// read-only. TAVO_PROGRAM names the program, TAVO_E2E_ARTIFACTS the screenshot folder.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { webdriver, waitFor, processAlive, makeWorld, settle, startDriven } from './harness.mjs';

// The internal client and project that the service start creates in every store.
const INTERNAL = 'TAVO-INTERNAL';

const { By, Key } = webdriver;

const PROGRAM = process.env.TAVO_PROGRAM;
const ARTIFACTS = process.env.TAVO_E2E_ARTIFACTS ?? path.join(os.tmpdir(), 'tavo-e2e-artifacts');
assert.ok(PROGRAM && fs.existsSync(PROGRAM), 'TAVO_PROGRAM must name the built program');
fs.mkdirSync(ARTIFACTS, { recursive: true });

const ORIGIN = 'tavoapp://localhost';

// ---- the program -------------------------------------------------------------------------

function programPid(world) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== fs.realpathSync(PROGRAM)) continue;
      const environ = fs.readFileSync(`/proc/${entry}/environ`, 'utf8');
      if (environ.includes(`XDG_RUNTIME_DIR=${world.dir}\0`)) return Number(entry);
    } catch { /* gone or not ours */ }
  }
  return undefined;
}

// The program under automation opens its windows on the test page; the main window is then
// sent to the embedded page at the given page of the main view.
async function startMain(t, name, query = 'page=heute') {
  const world = makeWorld(name);
  const started = await startDriven(PROGRAM, world, ['--automation']);
  const pid = await waitFor('the program pid', () => programPid(world));
  t.after(() => {
    if (processAlive(pid)) process.kill(pid, 'SIGKILL');
    started.driverProcess.kill('SIGTERM');
  });
  const { driver } = started;
  const main = await waitFor('the main window', async () => {
    for (const handle of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(handle);
      const label = await driver.findElement(By.id('label')).getText().catch(() => '');
      if (label === 'main') return handle;
    }
    return undefined;
  }, 30000);
  await driver.switchTo().window(main);
  await openMain(driver, query);
  return { world, driver, pid, db: path.join(world.dir, 'data', 'tavo.sqlite') };
}

async function openMain(driver, query) {
  await driver.get(`${ORIGIN}/index.html?${query}`);
  await waitFor('the main view', async () => (await driver.findElements(By.css('.frame main.content h1'))).length > 0, 30000);
}

async function invoke(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__tavoShell.invoke(arguments[0], arguments[1]).then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: e }));`,
    command, args);
}

// A command that must answer; the failure names the command, its arguments and its answer.
async function ok(driver, command, args = {}) {
  const answer = await invoke(driver, command, args);
  assert.ok(answer.ok, `${command} ${JSON.stringify(args)} answered ${JSON.stringify(answer.v)}`);
  return answer.v;
}

// ---- the store, read-only ------------------------------------------------------------------

function sql(db, query) {
  const out = execFileSync('sqlite3', ['-readonly', '-json', db, query], { encoding: 'utf8' });
  return out.trim() ? JSON.parse(out) : [];
}

const entryRows = (db) =>
  sql(db, 'SELECT id, project_id, entry_description AS description, start_time, end_time, duration, is_running, is_manual FROM time_entry ORDER BY start_time');

async function waitRows(db, what, test) {
  let last;
  try {
    return await waitFor(what, () => {
      last = entryRows(db);
      return test(last) ? last : undefined;
    }, 15000);
  } catch (e) {
    throw new Error(`${e.message}; the store holds ${JSON.stringify(last)}`);
  }
}

// ---- the page ------------------------------------------------------------------------------

// After the layers' entry and exit animations, so the picture shows what stays on screen.
async function shot(driver, name) {
  await waitFor('the animations to end', () => driver.executeScript(
    "return document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity);"), 5000)
    .catch(() => undefined);
  await settle(driver);
  fs.writeFileSync(path.join(ARTIFACTS, `journey-${name}.png`), await driver.takeScreenshot(), 'base64');
}

// The first element under the selector whose text contains the given text (or equals it).
async function byText(driver, css, text, { exact = false, timeoutMs = 15000 } = {}) {
  return waitFor(`${css} with ${JSON.stringify(text)}`, () => driver.executeScript(
    `const [css, text, exact] = arguments;
     return [...document.querySelectorAll(css)].find((e) => {
       if (e.closest('[inert]')) return false;
       const t = e.textContent.replace(/\\s+/g, ' ').trim();
       return exact ? t === text : t.includes(text);
     }) ?? null;`, css, text, exact), timeoutMs);
}

// The field a visible label names, by its label element or its accessible name.
async function field(driver, scope, label) {
  return waitFor(`the field ${label}`, () => driver.executeScript(
    `const [scope, label] = arguments;
     const root = document.querySelector(scope) ?? document;
     for (const l of root.querySelectorAll('label')) {
       if (l.textContent.replace(/\\s+/g, ' ').trim() !== label) continue;
       const f = l.htmlFor ? document.getElementById(l.htmlFor) : l.querySelector('input, textarea');
       if (f) return f;
     }
     return root.querySelector('[aria-label="' + label + '"]');`, scope, label));
}

// Types into a field as a user would; the typed keys' input events carry the whole new value.
async function typeInto(element, text) {
  await element.clear();
  await element.sendKeys(text);
  await waitFor(`the field to read ${text}`, async () => (await element.getAttribute('value')) === text);
}

// With a single project the picker shows it fixed, without a menu.
async function pickProject(driver, holder, name) {
  const buttons = await driver.findElements(By.css(`${holder} button`));
  if (buttons.length === 0) {
    assert.match(await textOf(driver, holder), new RegExp(name));
    return;
  }
  await buttons[0].click();
  await (await byText(driver, '[role=option]', name)).click();
}

// Picks a menu entry of a settings row's select by its place in the menu.
async function pickSetting(driver, setting, index) {
  await (await driver.findElement(By.css(`[data-setting="${setting}"] button`))).click();
  const items = await waitFor('the open menu', async () => {
    const found = await driver.findElements(By.css('[role=menu]:not([inert]) [role=menuitemradio]'));
    return found.length > index ? found : undefined;
  });
  // The menu places itself once it has its size; click after it stopped moving.
  let last = '';
  await waitFor('the menu to settle', async () => {
    const rect = JSON.stringify(await items[index].getRect());
    const same = rect === last;
    last = rect;
    return same;
  });
  await items[index].click();
  await waitFor('the menu to close', async () => (await driver.findElements(By.css('[role=menu]'))).length === 0);
}

const textOf = (driver, css) => driver.executeScript('return document.querySelector(arguments[0])?.textContent.trim() ?? null;', css);

function localDayStart(now = new Date()) {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate());
}

// A span of today before now, on whole minutes: up to `minutes` long, ending a minute ago.
function spanToday(minutes, offsetMinutes = 0) {
  const now = Date.now();
  const dayStart = localDayStart().getTime();
  const room = Math.floor((now - dayStart) / 60000) - 2 - offsetMinutes;
  const length = Math.max(1, Math.min(minutes, Math.floor(room / 2)));
  const end = Math.floor(now / 60000) * 60000 - (1 + offsetMinutes) * 60000;
  return { start: new Date(end - length * 60000).toISOString(), end: new Date(end).toISOString(), length };
}

async function setUpCatalog(driver, { hourlyRate = 60 } = {}) {
  const clientId = await ok(driver, 'create_client', {
    input: { name: 'Nordlicht GmbH', color: null, currencyCode: 'EUR', hourlyRate, roundingIncrementMinutes: 0, roundingMode: null },
  });
  const projectId = await ok(driver, 'create_project', {
    input: { clientId, name: 'Website', projectDescription: null, hourlyRate: 0, billableDefault: true, roundingIncrementMinutes: 0, budgetAmount: 0 },
  });
  return { clientId, projectId };
}

// ---- journeys -------------------------------------------------------------------------------

test('through the page API: client, project, timer, manual entry, edit, delete, the day', async (t) => {
  const { driver, db } = await startMain(t, 'journey-api');

  const { clientId, projectId } = await setUpCatalog(driver);
  assert.equal(typeof clientId, 'string');
  assert.deepEqual(sql(db, `SELECT name, hourly_rate, currency_code, is_active FROM client WHERE id <> '${INTERNAL}'`), [
    { name: 'Nordlicht GmbH', hourly_rate: 60.0, currency_code: 'EUR', is_active: 1 },
  ]);
  assert.deepEqual(sql(db, `SELECT id, client_id, name, billable_default FROM project WHERE client_id <> '${INTERNAL}'`), [
    { id: projectId, client_id: clientId, name: 'Website', billable_default: 1 },
  ]);
  const catalog = await ok(driver, 'get_catalog');
  assert.ok(catalog.clients.some((c) => c.id === clientId), JSON.stringify(catalog));
  assert.ok(catalog.projects.some((p) => p.id === projectId), JSON.stringify(catalog));

  // The timer.
  const timerId = await ok(driver, 'start_timer', {
    request: { projectId, description: 'Hero section', mode: 'replace', backdateToUntracked: false, source: 'panel' },
  });
  let rows = await waitRows(db, 'the running entry', (r) => r.length === 1);
  assert.equal(rows[0].id, timerId);
  assert.equal(rows[0].is_running, 1);
  assert.equal(rows[0].description, 'Hero section');
  assert.equal(rows[0].end_time, null);
  const snapshot = await ok(driver, 'get_snapshot');
  assert.ok(JSON.stringify(snapshot).includes(timerId), 'the snapshot shows the running timer');
  await shot(driver, 'api-running');

  await ok(driver, 'stop_timer', { entryId: timerId });
  rows = await waitRows(db, 'the stopped entry', (r) => r.length === 1 && r[0].is_running === 0);
  assert.notEqual(rows[0].end_time, null);
  // Stopping twice is harmless.
  await ok(driver, 'stop_timer', { entryId: timerId });

  // A manual entry.
  const span = spanToday(45, 5);
  const manualId = await ok(driver, 'add_manual_entry', {
    input: { clientId, projectId, description: 'Client call', notes: null, startTime: span.start, endTime: span.end, billable: true },
  });
  rows = await waitRows(db, 'the manual entry', (r) => r.some((e) => e.id === manualId));
  const manual = rows.find((e) => e.id === manualId);
  assert.equal(manual.is_manual, 1);
  assert.equal(manual.description, 'Client call');
  assert.equal(manual.duration, span.length, 'the store keeps whole minutes');

  // Its edit.
  const later = spanToday(30, 2);
  await ok(driver, 'update_entry', {
    entryId: manualId,
    input: { clientId, projectId, description: 'Client call, notes sent', notes: 'Agenda', startTime: later.start, endTime: later.end, billable: false, unlockInvoiced: false },
  });
  rows = await waitRows(db, 'the edited entry', (r) => r.some((e) => e.id === manualId && e.description === 'Client call, notes sent'));
  assert.equal(rows.find((e) => e.id === manualId).duration, later.length);
  assert.deepEqual(sql(db, `SELECT notes, billable FROM time_entry WHERE id = '${manualId}'`), [{ notes: 'Agenda', billable: 0 }]);

  // The day and the list.
  const day = await ok(driver, 'get_day_timeline', { dayOffset: 0 });
  assert.equal(day.isToday, true);
  assert.deepEqual(day.blocks.map((b) => b.entryId).sort(), [timerId, manualId].sort(), JSON.stringify(day.blocks));
  assert.equal(day.blocks.find((b) => b.entryId === manualId).description, 'Client call, notes sent');
  const tracked = entryRows(db).reduce((sum, e) => sum + (Date.parse(e.end_time + (e.end_time.endsWith('Z') ? '' : 'Z')) - Date.parse(e.start_time + (e.start_time.endsWith('Z') ? '' : 'Z'))) / 1000, 0);
  assert.ok(Math.abs(day.trackedSeconds - tracked) <= 60, JSON.stringify({ day: day.trackedSeconds, store: tracked, rows: entryRows(db) }));
  const listed = await ok(driver, 'list_entries', { period: 'thisWeek' });
  const listedManual = listed.find((e) => e.id === manualId);
  assert.ok(listedManual, JSON.stringify(listed));
  assert.equal(listedManual.durationMinutes, later.length);
  assert.equal(listedManual.billable, false);
  assert.equal(listedManual.projectName, 'Website');
  assert.equal(listedManual.clientName, 'Nordlicht GmbH');
  await shot(driver, 'api-day');

  // The deletion: the command itself deletes at once (the undo period is the page's).
  await ok(driver, 'delete_entry', { entryId: manualId, unlockInvoiced: false });
  rows = await waitRows(db, 'the deletion', (r) => !r.some((e) => e.id === manualId));
  assert.deepEqual(rows.map((e) => e.id), [timerId]);
  const after = await ok(driver, 'get_day_timeline', { dayOffset: 0 });
  assert.deepEqual(after.blocks.map((b) => b.entryId), [timerId]);
  assert.deepEqual((await ok(driver, 'list_entries', { period: 'thisWeek' })).map((e) => e.id), [timerId]);
  // A second deletion of the same entry is refused or harmless, never a crash.
  await invoke(driver, 'delete_entry', { entryId: manualId, unlockInvoiced: false });
  assert.deepEqual(entryRows(db).map((e) => e.id), [timerId]);
});

test('through the Today page: start, stop, add by hand, edit with autosave, delete with undo', async (t) => {
  const { driver, db } = await startMain(t, 'journey-page');
  await setUpCatalog(driver);
  // The page shows the start row once the catalog has a project.
  await waitFor('the start row', async () => (await driver.findElements(By.css('[data-testid=start-text]'))).length > 0);
  await shot(driver, 'page-today-empty');

  // Start.
  await pickProject(driver, '[data-testid=start-project]', 'Website');
  const startText = await driver.findElement(By.css('[data-testid=start-text]'));
  await typeInto(startText, 'Hero section');
  await startText.sendKeys(Key.ENTER);
  await waitFor('the running card', async () => (await driver.findElements(By.css('[data-testid=running]'))).length > 0);
  let rows = await waitRows(db, 'the running entry', (r) => r.length === 1 && r[0].is_running === 1);
  assert.equal(rows[0].description, 'Hero section');
  assert.match(await textOf(driver, '[data-testid=running]'), /Hero section/);
  assert.equal(await startText.getAttribute('value'), '');
  await shot(driver, 'page-running');

  // Stop.
  await (await driver.findElement(By.css('[data-testid=running] button[aria-label^="Stop"]'))).click();
  await waitFor('the running card to go', async () => (await driver.findElements(By.css('[data-testid=running]'))).length === 0);
  rows = await waitRows(db, 'the stopped entry', (r) => r.length === 1 && r[0].is_running === 0 && r[0].end_time !== null);
  const timerId = rows[0].id;

  // Add time by hand.
  await (await byText(driver, 'button', '+ Add time', { exact: true })).click();
  await waitFor('the manual entry sheet', async () => (await driver.findElements(By.css('[data-testid=manual-entry]'))).length > 0);
  await typeInto(await field(driver, '[data-testid=manual-entry]', 'Description'), 'Client call');
  await pickProject(driver, '[data-testid=manual-entry] [data-testid=entry-project]', 'Website');
  await shot(driver, 'page-manual-entry');
  await (await byText(driver, '[role=dialog] button', 'Add', { exact: true })).click();
  await byText(driver, 'body *', 'Time added.');
  rows = await waitRows(db, 'the manual entry', (r) => r.some((e) => e.description === 'Client call'));
  const manual = rows.find((e) => e.description === 'Client call');
  assert.equal(manual.is_manual, 1);
  assert.ok(manual.duration > 0, JSON.stringify(manual));
  await byText(driver, '[data-testid=day-rows] button', 'Client call');
  await shot(driver, 'page-day-rows');

  // Edit with autosave.
  await (await byText(driver, '[data-testid=day-rows] button', 'Client call')).click();
  const description = await field(driver, '[data-testid=entry-editor]', 'Description');
  await typeInto(description, 'Client call, notes sent');
  await byText(driver, '[data-testid=save-state]', 'Saved automatically');
  rows = await waitRows(db, 'the edited entry', (r) => r.some((e) => e.id === manual.id && e.description === 'Client call, notes sent'));
  await shot(driver, 'page-entry-editor');

  // Delete, undo within the undo period: the store keeps the entry throughout.
  await (await driver.findElement(By.css('[data-testid=entry-editor] button[aria-label="More actions"]'))).click();
  await (await byText(driver, '[role=menuitem]', 'Delete entry')).click();
  await byText(driver, 'body *', 'Entry “Client call, notes sent” deleted');
  const undo = await byText(driver, 'button', 'Undo', { exact: true });
  await shot(driver, 'page-delete-undo');
  assert.ok(entryRows(db).some((e) => e.id === manual.id), 'the entry stays during the undo period');
  await undo.click();
  await byText(driver, '[data-testid=day-rows] button', 'Client call, notes sent');
  // Past the undo period the entry is still there.
  await new Promise((r) => setTimeout(r, 9000));
  assert.ok(entryRows(db).some((e) => e.id === manual.id), 'an undone deletion never reaches the store');

  // Delete and let the undo period run out.
  await (await byText(driver, '[data-testid=day-rows] button', 'Client call, notes sent')).click();
  await (await driver.findElement(By.css('[data-testid=entry-editor] button[aria-label="More actions"]'))).click();
  await (await byText(driver, '[role=menuitem]', 'Delete entry')).click();
  await byText(driver, 'body *', 'Entry “Client call, notes sent” deleted');
  rows = await waitRows(db, 'the deletion after the undo period', (r) => !r.some((e) => e.id === manual.id));
  assert.deepEqual(rows.map((e) => e.id), [timerId]);
  await waitFor('the row to go', async () => !(await textOf(driver, '[data-testid=day-rows]'))?.includes('Client call'));
  const day = await ok(driver, 'get_day_timeline', { dayOffset: 0 });
  assert.deepEqual(day.blocks.map((b) => b.entryId), [timerId]);
  await shot(driver, 'page-after-delete');
});

test('the settings page: language, theme and rounding reach settings.json and the window; reset empties the store', async (t) => {
  const { world, driver, db } = await startMain(t, 'journey-settings', 'page=einstellungen&pane=general');
  const settingsFile = path.join(world.dir, 'config', 'settings.json');
  const stored = () => (fs.existsSync(settingsFile) ? JSON.parse(fs.readFileSync(settingsFile, 'utf8')) : {});
  const { clientId, projectId } = await setUpCatalog(driver);
  const span = spanToday(7, 5);
  assert.equal(span.length, 7, 'the test needs seven minutes of today behind it');
  const entryId = await ok(driver, 'add_manual_entry', {
    input: { clientId, projectId, description: 'Seven minutes', notes: null, startTime: span.start, endTime: span.end, billable: true },
  });
  await waitRows(db, 'the entry', (r) => r.length === 1);
  await waitFor('the general pane', async () => (await driver.findElements(By.css('.pane[data-pane=general]'))).length > 0);
  await shot(driver, 'settings-general-before');
  const lang = () => driver.executeScript('return document.documentElement.lang;');
  const theme = () => driver.executeScript('return document.documentElement.dataset.theme;');

  // Language: German.
  await pickSetting(driver, 'language', 1);
  await waitFor('settings.json to hold the language', () => stored().language === 'de');
  await waitFor('the window in German', async () => (await lang()) === 'de');
  await byText(driver, '.zr-settings-side [aria-current="page"]', 'Allgemein');
  await shot(driver, 'settings-general-de');

  // Theme: light, then dark.
  await (await driver.findElements(By.css('[data-setting="appearance"] [role=radio]')))[1].click();
  await waitFor('settings.json to hold the theme', () => stored().appearance === 'light');
  await waitFor('the window in light', async () => (await theme()) === 'light');
  await shot(driver, 'settings-general-light-de');
  await (await driver.findElements(By.css('[data-setting="appearance"] [role=radio]')))[2].click();
  await waitFor('settings.json to hold dark', () => stored().appearance === 'dark');
  await waitFor('the window in dark', async () => (await theme()) === 'dark');

  // Rounding: without a rule of its own the client bills by the default rule.
  const earnings = async () => (await ok(driver, 'list_entries', { period: 'thisWeek' })).find((e) => e.id === entryId);
  const report = await invoke(driver, 'get_report', { query: { period: 'thisWeek' } });
  let listed = await earnings();
  assert.equal(listed.durationMinutes, 7);
  assert.equal(listed.earnings, 7, JSON.stringify(listed));
  await (await byText(driver, '.zr-settings-side a, .zr-settings-side button', 'Erfassung')).click();
  await waitFor('the tracking pane', async () => (await driver.findElements(By.css('.pane[data-pane=tracking]'))).length > 0);
  await pickSetting(driver, 'rounding', 4);
  await waitFor('settings.json to hold 15 minutes', () => stored().billing?.defaultRoundingIncrementMinutes === 15);
  await waitFor('the rounding mode row', async () => (await driver.findElements(By.css('[data-setting="rounding-mode"]'))).length > 0);
  await pickSetting(driver, 'rounding-mode', 0);
  await waitFor('settings.json to round up', () => stored().billing?.defaultRoundingMode === 'up');
  await shot(driver, 'settings-tracking-rounding-de');
  await waitFor('the amounts to follow the rule', async () => (listed = await earnings()).earnings === 15).catch((e) => {
    throw new Error(`${e.message}; list_entries shows ${JSON.stringify(listed)}`);
  });
  assert.equal(listed.durationMinutes, 7, 'the tracked time stays as it was');
  await pickSetting(driver, 'rounding-mode', 1);
  await waitFor('settings.json to round down', () => stored().billing?.defaultRoundingMode === 'down');
  await waitFor('the amounts to round down', async () => (listed = await earnings()).earnings === 0);

  // Reset all entries.
  await (await byText(driver, '.zr-settings-side a, .zr-settings-side button', 'Zurücksetzen')).click();
  await waitFor('the reset pane', async () => (await driver.findElements(By.css('.pane[data-pane=reset]'))).length > 0);
  await shot(driver, 'settings-reset-de');
  await (await driver.findElement(By.css('[data-setting="reset-entries"] button'))).click();
  const dialog = await waitFor('the question', async () => (await driver.findElements(By.css('[role=alertdialog]')))[0]);
  await shot(driver, 'settings-reset-question-de');
  const buttons = await dialog.findElements(By.css('button'));
  const labels = await Promise.all(buttons.map((b) => b.getText()));
  const cancelAt = labels.findIndex((l) => l.trim() === 'Abbrechen');
  const confirm = buttons.find((_, i) => i !== cancelAt && labels[i].trim() !== '');
  assert.ok(confirm, `the question offers ${JSON.stringify(labels)}`);
  await confirm.click();
  await waitRows(db, 'an empty store', (r) => r.length === 0);
  assert.deepEqual(sql(db, 'SELECT count(*) AS n FROM time_entry'), [{ n: 0 }]);
  // The safety copy taken before holds the entry.
  const recovery = path.join(world.dir, 'data', 'recovery');
  const copies = fs.readdirSync(recovery).filter((f) => /^pre-reset-.*\.sqlite$/.test(f));
  assert.equal(copies.length, 1, JSON.stringify(fs.readdirSync(recovery)));
  assert.deepEqual(sql(path.join(recovery, copies[0]), 'SELECT id FROM time_entry'), [{ id: entryId }]);
  // The catalog stays.
  assert.equal(sql(db, `SELECT count(*) AS n FROM project WHERE client_id <> '${INTERNAL}'`)[0].n, 1);
  assert.deepEqual(await ok(driver, 'list_entries', { period: 'allTime' }), []);
  await shot(driver, 'settings-reset-done-de');

  // Back on Today the window keeps the language and theme, and the day is empty.
  await (await byText(driver, 'button, a', 'Heute', { exact: true })).click();
  await waitFor('the Today page in German', async () => (await textOf(driver, '.frame main.content h1')) === 'Heute');
  assert.equal(await theme(), 'dark');
  assert.equal(await lang(), 'de');
  const day = await ok(driver, 'get_day_timeline', { dayOffset: 0 });
  assert.deepEqual(day.blocks, []);
  await shot(driver, 'today-de-dark-after-reset');
  t.diagnostic(`get_report answered ${JSON.stringify(report).slice(0, 300)}`);
});
