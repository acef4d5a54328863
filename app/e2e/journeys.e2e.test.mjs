// The user's journeys through the real `tavo` program with its embedded page, under xvfb-run,
// driven through WebKitWebDriver: the timer, manual-entry, edit and delete journey once through
// the page API and once through the Today page, and the settings page's language, theme,
// rounding and reset. Every step is checked in the store file with the sqlite3 command line,
// read-only.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { webdriver, waitFor } from './harness.mjs';
import {
  INTERNAL, programPid, startMain, openMain, invoke, ok, sql, entryRows, waitRows, shot, byText, clickText, field, typeInto, pickProject, pickSetting, textOf, localDayStart, spanToday, setUpCatalog,
} from './program.mjs';

const { By, Key } = webdriver;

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
  const { clientId } = await setUpCatalog(driver);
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
  await clickText(driver, 'button', '+ Add time', { exact: true });
  await waitFor('the manual entry sheet', async () => (await driver.findElements(By.css('[data-testid=manual-entry]'))).length > 0);
  await typeInto(await field(driver, '[data-testid=manual-entry]', 'Description'), 'Client call');
  await pickProject(driver, '[data-testid=manual-entry] [data-testid=entry-project]', 'Website');
  await shot(driver, 'page-manual-entry');
  await clickText(driver, '[role=dialog] button', 'Add', { exact: true });
  await byText(driver, 'body *', 'Time added.');
  rows = await waitRows(db, 'the manual entry', (r) => r.some((e) => e.description === 'Client call'));
  const manual = rows.find((e) => e.description === 'Client call');
  assert.equal(manual.is_manual, 1);
  assert.ok(manual.duration > 0, JSON.stringify(manual));
  await byText(driver, '[data-testid=day-rows] button', 'Client call');
  await shot(driver, 'page-day-rows');

  // Edit with autosave.
  await clickText(driver, '[data-testid=day-rows] button', 'Client call');
  const description = await field(driver, '[data-testid=entry-editor]', 'Description');
  await typeInto(description, 'Client call, notes sent');
  await byText(driver, '[data-testid=save-state]', 'Saved automatically');
  rows = await waitRows(db, 'the edited entry', (r) => r.some((e) => e.id === manual.id && e.description === 'Client call, notes sent'));
  await shot(driver, 'page-entry-editor');

  // A second entry, of a project of its own, whose deletion below runs its undo period out.
  const intranet = await ok(driver, 'create_project', {
    input: { clientId, name: 'Intranet', projectDescription: null, hourlyRate: 0, billableDefault: true, roundingIncrementMinutes: 0, budgetAmount: 0 },
  });
  const standupSpan = spanToday(10, 5);
  const standupId = await ok(driver, 'add_manual_entry', {
    input: { clientId, projectId: intranet, description: 'Standup', notes: null, startTime: standupSpan.start, endTime: standupSpan.end, billable: true },
  });
  await byText(driver, '[data-testid=day-rows] button', 'Standup');

  // Delete, undo within the undo period: the store keeps the entry throughout.
  await (await driver.findElement(By.css('[data-testid=entry-editor] button[aria-label="More actions"]'))).click();
  await clickText(driver, '[role=menuitem]', 'Delete entry');
  await byText(driver, 'body *', 'Entry “Client call, notes sent” deleted');
  await byText(driver, 'button', 'Undo', { exact: true });
  await shot(driver, 'page-delete-undo');
  assert.ok(entryRows(db).some((e) => e.id === manual.id), 'the entry stays during the undo period');
  await clickText(driver, 'button', 'Undo', { exact: true });
  await byText(driver, '[data-testid=day-rows] button', 'Client call, notes sent');
  // Past the undo period the entry is still there: a deletion made after the undo reaches the
  // store once its own period has run out, and by then the undone one's has too.
  await clickText(driver, '[data-testid=day-rows] button', 'Standup');
  await (await driver.findElement(By.css('[data-testid=entry-editor] button[aria-label="More actions"]'))).click();
  await clickText(driver, '[role=menuitem]', 'Delete entry');
  await byText(driver, 'body *', 'Entry “Standup” deleted');
  rows = await waitRows(db, 'the later deletion after its undo period', (r) => !r.some((e) => e.id === standupId));
  assert.ok(rows.some((e) => e.id === manual.id), 'an undone deletion never reaches the store');

  // Delete and let the undo period run out.
  await clickText(driver, '[data-testid=day-rows] button', 'Client call, notes sent');
  await (await driver.findElement(By.css('[data-testid=entry-editor] button[aria-label="More actions"]'))).click();
  await clickText(driver, '[role=menuitem]', 'Delete entry');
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
  await clickText(driver, '.zr-settings-side a, .zr-settings-side button', 'Erfassung');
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
  await clickText(driver, '.zr-settings-side a, .zr-settings-side button', 'Zurücksetzen');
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
  await clickText(driver, 'button, a', 'Heute', { exact: true });
  await waitFor('the Today page in German', async () => (await textOf(driver, '.frame main.content h1')) === 'Heute');
  assert.equal(await theme(), 'dark');
  assert.equal(await lang(), 'de');
  const day = await ok(driver, 'get_day_timeline', { dayOffset: 0 });
  assert.deepEqual(day.blocks, []);
  await shot(driver, 'today-de-dark-after-reset');
  t.diagnostic(`get_report answered ${JSON.stringify(report).slice(0, 300)}`);
});
