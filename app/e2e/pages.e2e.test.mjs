// The main window's managing pages through the real `tavo` program under xvfb-run, driven
// through WebKitWebDriver as a user would: clients and projects made on their pages, a project
// archived in the suite catalog, restored, and then deleted with its entries after its plan was
// read, the entries page filtered
// and the filter saved, yesterday reviewed and a proposal accepted, and the reports page's CSV
// export answered in the native save dialog. Every step is checked in the store file (sqlite3,
// read-only) or in the written file. X11_PROBE names the helper that types into native dialogs.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { webdriver, waitFor } from './harness.mjs';
import { INTERNAL, byRole, byText, click, confirm, field, invoke, ok, press, shot, sql, startMain, textOf, typeInto } from './program.mjs';

const { By, Key } = webdriver;

const PROBE = process.env.X11_PROBE;
assert.ok(PROBE && fs.existsSync(PROBE), 'X11_PROBE must name the built X11 probe');


// Minutes of the local day `daysBack` days ago, as the store's UTC timestamp text.
function localMinute(daysBack, hour, minute) {
  const d = new Date();
  d.setDate(d.getDate() - daysBack);
  d.setHours(hour, minute, 0, 0);
  return d.toISOString().replace('T', ' ').replace('Z', '');
}

function write(db, statements) {
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, statements]);
}

test('clients and projects, entries and the day review through their pages', async (t) => {
  const { world, driver, db } = await startMain(t, 'pages-manage', 'page=kunden');
  const clients = () => sql(db, `SELECT id, name, is_active FROM client WHERE id <> '${INTERNAL}'`);
  const projects = () => sql(db, `SELECT id, client_id, name, is_active FROM project WHERE client_id <> '${INTERNAL}' ORDER BY name`);

  // The first client, through the empty page's sheet.
  await byText(driver, 'body *', 'No clients yet');
  await click(driver, 'button', 'Add client');
  const clientSheet = await waitFor('the client sheet', async () => (await driver.findElements(By.css('[data-testid=new-client]')))[0]);
  await typeInto(await clientSheet.findElement(By.css('input')), 'Nordlicht GmbH');
  await shot(driver, 'pages-new-client');
  await (await clientSheet.findElement(By.css('input'))).sendKeys(Key.ENTER);
  await waitFor('the client page', async () => (await driver.findElements(By.css('[data-testid=client-page]'))).length > 0);
  await waitFor('the client in the store', () => clients().length === 1);
  assert.deepEqual(clients().map((c) => [c.name, c.is_active]), [['Nordlicht GmbH', 1]]);
  const clientId = clients()[0].id;
  await shot(driver, 'pages-client-page');

  // Two projects from the client page.
  for (const name of ['Website', 'Relaunch']) {
    await click(driver, 'button', 'Project');
    const sheet = await waitFor('the project sheet', async () => (await driver.findElements(By.css('[data-testid=new-project]')))[0]);
    const nameField = await field(driver, '[data-testid=new-project]', 'Name');
    await typeInto(nameField, name);
    await nameField.sendKeys(Key.ENTER);
    await byText(driver, 'body *', `Project “${name}” added`);
    await waitFor('the sheet to close', async () => (await driver.findElements(By.css('[data-testid=new-project]'))).length === 0 || !(await sheet.isDisplayed().catch(() => false)));
    await waitFor(`${name} in the store`, () => projects().some((p) => p.name === name));
    // A new project opens on its own page; the way back is the client's crumb.
    await waitFor('the project page', async () => (await driver.findElements(By.css('[data-testid=project-page]'))).length > 0);
    await click(driver, 'button', 'Nordlicht GmbH');
    await waitFor('the client page', async () => (await driver.findElements(By.css('[data-testid=client-page]'))).length > 0);
  }
  await shot(driver, 'pages-client-two-projects');
  const projectIds = Object.fromEntries(projects().map((p) => [p.name, p.id]));
  assert.deepEqual(projects().map((p) => [p.name, p.client_id, p.is_active]), [['Relaunch', clientId, 1], ['Website', clientId, 1]]);

  // Time on both: two entries on Relaunch, one on Website (through the commands; the Today page
  // has its own journey).
  const day = new Date();
  const at = (h, m) => { const d = new Date(day); d.setHours(h, m, 0, 0); return d; };
  const startOfToday = at(0, 0).getTime();
  const spans = [];
  for (let i = 0; i < 3; i++) {
    const end = new Date(Math.min(Date.now() - (2 + i * 12) * 60000, startOfToday + (90 + i * 12) * 60000));
    const start = new Date(Math.max(startOfToday, end.getTime() - 10 * 60000));
    spans.push({ start: start.toISOString(), end: end.toISOString() });
  }
  const entry = async (project, description, span) => ok(driver, 'add_manual_entry', {
    input: { clientId, projectId: projectIds[project], description, notes: null, startTime: span.start, endTime: span.end, billable: true },
  });
  await entry('Relaunch', 'Konzept', spans[0]);
  await entry('Relaunch', 'Moodboard', spans[1]);
  await entry('Website', 'Hero section', spans[2]);
  assert.equal(sql(db, 'SELECT count(*) AS n FROM time_entry')[0].n, 3);

  // Archive Relaunch from its page. The suite catalog decides: the entries' nodes still refer
  // to its engagement, so it is archived there and the project becomes inactive, entries kept.
  const core = path.join(world.dir, 'zarvo', 'core.sqlite');
  const relaunch = () => projects().find((p) => p.name === 'Relaunch');
  const relaunchEntries = () => sql(db, `SELECT count(*) AS n FROM time_entry WHERE project_id = '${projectIds.Relaunch}'`)[0].n;
  const engagements = () => sql(core, `SELECT count(*) AS n FROM engagements WHERE id = lower('${projectIds.Relaunch}')`)[0].n;
  const openRelaunch = async () => {
    await (await byText(driver, '[data-testid=client-page] button', 'Relaunch')).click();
    await waitFor('the project page', async () => (await driver.findElements(By.css('[data-testid=project-page]'))).length > 0);
  };
  await openRelaunch();
  await click(driver, 'button', 'More actions for Relaunch');
  await click(driver, 'menuitem', 'Archive');
  await byText(driver, '.zr-toast', '“Relaunch” archived');
  await shot(driver, 'pages-archived');
  await waitFor('Relaunch archived in the store', () => relaunch().is_active === 0);
  assert.equal(relaunchEntries(), 2);
  assert.equal(engagements(), 1);

  // Restored, it is active in both stores again and back on its client's page.
  await ok(driver, 'restore_project', { projectId: projectIds.Relaunch });
  await waitFor('Relaunch restored in the store', () => relaunch().is_active === 1);
  await waitFor('the client page', async () => (await driver.findElements(By.css('[data-testid=client-page]'))).length > 0);

  // Deleting it with its entries first shows the plan: the project and its two entries. The
  // entries go at once; the project goes too, unless the suite still refers to its engagement.
  await openRelaunch();
  await click(driver, 'button', 'More actions for Relaunch');
  await click(driver, 'menuitem', 'Delete …');
  const plan = await waitFor('the plan', () => textOf(driver, '[role=alertdialog]'));
  assert.match(plan, /Delete project “Relaunch”\?/);
  assert.match(plan, /The project and 2 entries \(0:20 h\) are deleted\./);
  await shot(driver, 'pages-delete-plan');
  await confirm(driver, 'Delete project and 2 entries');
  const told = await waitFor('the answer', async () => {
    const text = await textOf(driver, '.zr-toast');
    return /Project “Relaunch” deleted|Open entries deleted, “Relaunch” archived/.test(text ?? '') ? text : null;
  });
  await waitFor('the entries gone', () => relaunchEntries() === 0);
  if (told.includes('Project “Relaunch” deleted')) {
    await waitFor('the project gone', () => relaunch() === undefined);
    assert.equal(engagements(), 0);
  } else {
    assert.equal(relaunch().is_active, 0);
  }
  assert.equal(projects().find((p) => p.name === 'Website').is_active, 1);

  // The entries page: search, then save the filter.
  await click(driver, 'button', /^Entries/);
  await waitFor('the entries list', async () => (await driver.findElements(By.css('[data-testid=entries-list]'))).length > 0);
  await byText(driver, '[data-testid=entries-list]', 'Hero section');
  await typeInto(await byRole(driver, 'searchbox', /./), 'Hero');
  await byText(driver, '[data-testid=entries-list]', 'Hero section');
  await click(driver, 'button', /Filter/);
  await waitFor('the filter popover', async () => (await driver.findElements(By.css('[data-testid=entries-filter]'))).length > 0);
  const filterName = await field(driver, '[data-testid=entries-filter]', 'Name of the filter');
  await typeInto(filterName, 'Hero work');
  await filterName.sendKeys(Key.ENTER);
  await byText(driver, 'body *', 'Filter “Hero work” saved');
  await shot(driver, 'pages-filter-saved');
  const saved = await waitFor('the saved filter in the store', () => sql(db, 'SELECT name, query FROM saved_filter')[0]);
  assert.deepEqual(saved, { name: 'Hero work', query: 'Hero' });
  const listed = await ok(driver, 'list_saved_filters');
  assert.deepEqual(listed.map((f) => f.name), ['Hero work']);
  await driver.actions().sendKeys(Key.ESCAPE).perform();

  // Yesterday's review: an hour in the editor with nothing tracked becomes a proposal.
  await ok(driver, 'update_settings', { patch: { activityCaptureEnabled: true } });
  const samples = [];
  for (let m = 0; m < 60; m++) {
    samples.push(`('com.example.editor', 'Visual Studio Code', '${localMinute(1, 10, m)}')`);
  }
  write(db, `INSERT INTO activity_sample (app_bundle_id, app_name, timestamp) VALUES ${samples.join(',')};`);
  await click(driver, 'button', /^Today/);
  await (await byText(driver, 'button', 'Review the day', { exact: true })).click();
  await waitFor('the review', async () => (await driver.findElements(By.css('[data-testid=review]'))).length > 0);
  await click(driver, 'button', 'Previous day');
  const rows = '[data-testid=review-rows]';
  await byText(driver, rows, 'Visual Studio Code');
  await shot(driver, 'pages-review-yesterday');
  await press(await byText(driver, `${rows} button`, 'Choose project', { exact: true }));
  await press(await byText(driver, '[role=option]', 'Website'));
  await click(driver, 'button', 'Accept “Visual Studio Code”');
  await byText(driver, 'body *', '1 proposal accepted.');
  await shot(driver, 'pages-review-accepted');
  const accepted = await waitFor('the accepted entry', () =>
    sql(db, `SELECT project_id, entry_description AS d, duration FROM time_entry WHERE entry_description = 'Visual Studio Code'`)[0]);
  assert.equal(accepted.project_id, projectIds.Website);
  assert.ok(accepted.duration >= 59 && accepted.duration <= 60, JSON.stringify(accepted));
  assert.equal(world.log().includes('panic'), false);
});

test('the reports page exports its CSV through the save dialog into the documents folder', async (t) => {
  const { world, driver, db } = await startMain(t, 'pages-export', 'page=berichte');
  const clientId = await ok(driver, 'create_client', {
    input: { name: 'Nordlicht GmbH', color: null, currencyCode: 'EUR', hourlyRate: 60, roundingIncrementMinutes: 0, roundingMode: null },
  });
  const projectId = await ok(driver, 'create_project', {
    input: { clientId, name: 'Website', projectDescription: null, hourlyRate: 0, billableDefault: true, roundingIncrementMinutes: 0, budgetAmount: 0 },
  });
  // This month's first day; the entries lie in the past, whatever today is.
  const first = new Date(); first.setDate(1); first.setHours(9, 0, 0, 0);
  const texts = ['Konzept, Teil 1', 'Review "final"', 'Zeile 1\nZeile 2', '=SUM(A1:A2)'];
  for (let i = 0; i < texts.length; i++) {
    const start = new Date(first.getTime() + i * 3600_000);
    const end = new Date(start.getTime() + 30 * 60000);
    if (end.getTime() > Date.now()) break;
    await ok(driver, 'add_manual_entry', {
      input: { clientId, projectId, description: texts[i], notes: null, startTime: start.toISOString(), endTime: end.toISOString(), billable: true },
    });
  }
  const stored = sql(db, 'SELECT entry_description AS d FROM time_entry ORDER BY start_time').map((r) => r.d);
  assert.ok(stored.length > 0, 'the test needs part of this month behind it');

  await driver.navigate().refresh();
  await waitFor('the reports page', async () => (await driver.findElements(By.css('[data-page="berichte"]'))).length > 0, 30000);
  await byText(driver, '[data-page="berichte"]', 'Nordlicht GmbH');
  await click(driver, 'button', 'Export …');
  await click(driver, 'menuitem', 'CSV of all entries in the period …');
  await waitFor('the save dialog', () => {
    const r = spawnSync(PROBE, ['titles'], { encoding: 'utf8' });
    return r.status === 0 && r.stdout.split('\n').includes('Export Time Entries');
  });
  // The dialog offers the export's own name in the documents folder (the home without one).
  const typed = spawnSync(PROBE, ['key', 'Export Time Entries', 'Return']);
  assert.equal(typed.status, 0, 'the dialog took the key');
  const toast = await byText(driver, '.zr-toast', 'Saved:');
  // Its text, also while the toast still fades in.
  const shown = await driver.executeScript('return arguments[0].textContent;', toast);
  await shot(driver, 'pages-export-saved');
  const folder = world.dir;
  const file = await waitFor('the CSV file', () => {
    const found = fs.readdirSync(folder, { recursive: true }).filter((f) => String(f).endsWith('.csv'));
    return found.length === 1 ? path.join(folder, String(found[0])) : undefined;
  });
  assert.match(shown, new RegExp(path.basename(file).replace(/[.]/g, '\\.')));

  // Python's csv module reads every cell back.
  const read = execFileSync('python3', ['-c', `
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
bom = raw.startswith(b'\\xef\\xbb\\xbf')
text = raw.decode('utf-8-sig')
dialect = csv.Sniffer().sniff(text.split('\\n')[0])
rows = list(csv.reader(text.splitlines(True), delimiter=dialect.delimiter))
print(json.dumps({'bom': bom, 'delimiter': dialect.delimiter, 'rows': rows}))
`, file], { encoding: 'utf8' });
  const { rows } = JSON.parse(read);
  const header = rows[0];
  const body = rows.slice(1).filter((r) => r.some((c) => c !== ''));
  const descriptionAt = header.findIndex((h) => /description|beschreibung/i.test(h));
  assert.ok(descriptionAt >= 0, JSON.stringify(header));
  const descriptions = body.map((r) => r[descriptionAt]).filter((d) => d !== undefined && d !== '');
  for (const text of stored) {
    const guarded = /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
    assert.ok(descriptions.includes(guarded), `${JSON.stringify(guarded)} in ${JSON.stringify(descriptions)}`);
  }
  const report = await invoke(driver, 'get_report', { query: { period: 'thisMonth' } });
  t.diagnostic(`exported ${body.length} rows to ${file}; get_report: ${JSON.stringify(report).slice(0, 200)}`);
});
