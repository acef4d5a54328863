// The clients page of the real `tavo` program as a new user tries it, with the suite container
// beside it: a client with projects archived from its page, a bare one removed the same way,
// the archived one deleted permanently while the suite still refers to it (it stays archived,
// and the page says why), and restored from the archive; each step checked with sqlite3 in the
// application store, the suite's core store and Tavo's projection. Without a suite container
// the same clicks answer with the catalog's two texts and change nothing.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { makeWorld, waitFor, webdriver } from './harness.mjs';
import { byText, click, confirm, ok, openMain, press, shot, spanToday, sql, startMain } from './program.mjs';

const { By } = webdriver;

const newClient = (driver, name) => ok(driver, 'create_client', {
  input: { name, color: null, currencyCode: 'EUR', hourlyRate: 80, roundingIncrementMinutes: 0, roundingMode: null },
});
const newProject = (driver, clientId, name) => ok(driver, 'create_project', {
  input: { clientId, name, projectDescription: null, hourlyRate: 0, billableDefault: true, roundingIncrementMinutes: 0, budgetAmount: 0 },
});

// Opens the client's page from the list, as a click on its row does.
async function openClient(driver, name) {
  await press(await byText(driver, '[data-testid=client-table] strong', name, { exact: true }));
  await waitFor(`the page of ${name}`, async () => (await byText(driver, '[data-testid=client-page] h1', name, { exact: true })) !== null);
}

// The client's menu on its page, then the item.
async function fromClientMenu(driver, name, item) {
  await click(driver, 'button', `More actions for ${name}`);
  await click(driver, 'menuitem', item);
}

// The toast that says the text, once it shows.
const toast = (driver, text) => byText(driver, '.zr-toast', text);

// The Restore button in the archive's row of the item.
const restoreButton = (driver, name) => waitFor(`the Restore of ${name}`, () => driver.executeScript(
  `const [name] = arguments;
   const row = [...document.querySelectorAll('[data-testid=archive-table] [role=row]')]
     .find((r) => [...r.querySelectorAll('strong')].some((s) => s.textContent.trim() === name));
   return row ? [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Restore') ?? null : null;`, name));

async function showArchive(driver) {
  await press(await waitFor('the archive chip', async () => (await driver.findElements(By.css('button[data-chip=archived]')))[0]));
  await waitFor('the archive', async () => (await driver.findElements(By.css('[data-testid=archive-table]'))).length > 0);
}

test('on the clients page a client is archived, a bare one removed, the archived one kept and then restored', async (t) => {
  const { world, driver, db } = await startMain(t, 'suite-clients', 'page=kunden');
  const container = path.join(world.dir, 'zarvo');
  const core = path.join(container, 'core.sqlite');
  const projection = path.join(container, 'tavo.projection.sqlite');
  const clientId = await newClient(driver, 'Nordlicht GmbH');
  const alpha = await newProject(driver, clientId, 'Alpha');
  const website = await newProject(driver, clientId, 'Website');
  const bare = await newClient(driver, 'Bare');
  const span = spanToday(30);
  await ok(driver, 'add_manual_entry', {
    input: { clientId, projectId: alpha, description: 'Konzept', notes: null, startTime: span.start, endTime: span.end, billable: true },
  });
  const org = (id) => sql(core, `SELECT count(*) AS n FROM organizations WHERE id = '${id.toLowerCase()}'`)[0].n;
  const state = (id) => sql(core, `SELECT value FROM meta WHERE key = 'catalog.state.zarvo:core/org/${id.toLowerCase()}'`)[0]?.value ?? 'active';
  const client = (id) => sql(db, `SELECT is_active FROM client WHERE id = '${id}'`)[0];
  const nodes = () => sql(projection, "SELECT count(*) AS n FROM nodes WHERE type = 'timeentry'")[0].n;
  await waitFor('both clients and the entry in the suite', () => org(bare) === 1 && org(clientId) === 1 && fs.existsSync(projection) && nodes() === 1);
  await openMain(driver, 'page=kunden');
  await shot(driver, 'suite-clients-list');

  // The bare client: nothing in the suite refers to it, so it goes from both stores.
  await openClient(driver, 'Bare');
  await fromClientMenu(driver, 'Bare', 'Archive …');
  assert.match(await confirm(driver, 'Archive'), /Archive client “Bare”\?/);
  await toast(driver, '“Bare” removed (no times)');
  await waitFor('Bare gone from the store', () => client(bare) === undefined);
  assert.equal(org(bare), 0);

  // Nordlicht: its entry's node refers to it, so it is archived, with Alpha; Website, which
  // nothing refers to, is removed.
  await openClient(driver, 'Nordlicht GmbH');
  await fromClientMenu(driver, 'Nordlicht GmbH', 'Archive …');
  assert.match(await confirm(driver, 'Archive'), /Its 2 active projects go to the archive too\./);
  await toast(driver, '“Nordlicht GmbH” archived');
  await shot(driver, 'suite-clients-archived');
  await waitFor('Nordlicht archived in the store', () => client(clientId)?.is_active === 0);
  assert.equal(state(clientId), 'archived');
  assert.deepEqual(sql(db, `SELECT id, is_active FROM project WHERE client_id = '${clientId}'`), [{ id: alpha, is_active: 0 }]);
  assert.equal(sql(core, `SELECT count(*) AS n FROM engagements WHERE id = '${website.toLowerCase()}'`)[0].n, 0);
  assert.equal(nodes(), 1);

  // Deleted for good from the archive: the suite still refers to it, it stays archived.
  await showArchive(driver);
  await byText(driver, '[data-testid=archive-table] strong', 'Nordlicht GmbH', { exact: true });
  await click(driver, 'button', 'More actions for Nordlicht GmbH');
  await click(driver, 'menuitem', 'Delete permanently …');
  assert.match(await confirm(driver, 'Delete permanently'), /Delete client “Nordlicht GmbH” permanently\?/);
  await toast(driver, 'Der Kunde wird in der Suite noch verwendet und bleibt archiviert.');
  await shot(driver, 'suite-clients-kept');
  assert.equal(client(clientId).is_active, 0);
  assert.equal(state(clientId), 'archived');
  assert.equal(org(clientId), 1);

  // Restored from the archive: active in both stores.
  await press(await restoreButton(driver, 'Nordlicht GmbH'));
  await toast(driver, '“Nordlicht GmbH” restored');
  await waitFor('Nordlicht active in the store', () => client(clientId).is_active === 1);
  await waitFor('Nordlicht active in the catalog', () => state(clientId) === 'active');
  assert.equal(world.log().includes('panic'), false);
});

test('without a suite container the clients page answers with the catalog texts and changes nothing', async (t) => {
  const world = makeWorld('suite-clients-none');
  // The container folder lies below a plain file: there is none, and none can be made.
  fs.writeFileSync(path.join(world.dir, 'blocked'), '');
  world.env.ZARVO_CONTAINER_DIR = path.join(world.dir, 'blocked', 'zarvo');
  const { driver, db } = await startMain(t, 'suite-clients-none', 'page=kunden', { world });
  const clientId = await newClient(driver, 'Nordlicht GmbH');
  const idle = await newClient(driver, 'Ruhend');
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, `UPDATE client SET is_active = 0 WHERE id = '${idle}'`]);
  await openMain(driver, 'page=kunden');

  await openClient(driver, 'Nordlicht GmbH');
  await fromClientMenu(driver, 'Nordlicht GmbH', 'Archive …');
  await confirm(driver, 'Archive');
  await toast(driver, 'Der gemeinsame Katalog ist nicht verfügbar. Bitte später erneut versuchen.');
  await shot(driver, 'suite-clients-no-container');
  assert.equal(sql(db, `SELECT is_active FROM client WHERE id = '${clientId}'`)[0].is_active, 1);

  await openMain(driver, 'page=kunden');
  await showArchive(driver);
  await press(await restoreButton(driver, 'Ruhend'));
  const told = await toast(driver, 'Der gemeinsame Katalog ist nicht verfügbar.');
  assert.equal((await told.getText()).includes('Bitte'), false);
  await shot(driver, 'suite-clients-no-container-restore');
  assert.equal(sql(db, `SELECT is_active FROM client WHERE id = '${idle}'`)[0].is_active, 0);
  assert.equal(world.log().includes('zarvo sync not started'), true);
});
