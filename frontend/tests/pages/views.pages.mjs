// Clients & projects, Entries, the day review and the meetings assignment in Chromium on the
// demo mode (the real demo module, built apart from the test double's page).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { join, resolve } from 'node:path';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { build } from 'vite';
import { launch, openPage, serve, shot } from './harness.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const base = resolve(process.env.TAVO_VIEWS_DIST ?? resolve(root, '../build/views-pages'));
mkdirSync(base, { recursive: true });
const out = mkdtempSync(join(base, 'run-'));

let server;
let browser;

before(async () => {
  const saved = { demo: process.env.TAVO_DEMO_MODULE, out: process.env.TAVO_OUT_DIR };
  process.env.TAVO_DEMO_MODULE = resolve(root, 'demo/index.ts');
  process.env.TAVO_OUT_DIR = out;
  try {
    await build({ root, logLevel: 'warn', configFile: resolve(root, 'vite.config.ts') });
  } finally {
    process.env.TAVO_DEMO_MODULE = saved.demo;
    process.env.TAVO_OUT_DIR = saved.out;
  }
  server = await serve(out);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// The demo answers after short delays of its own; the clock starts pinned and then runs.
async function open(query, options = {}) {
  const opened = await openPage(browser, server.origin, `window=main&${query}`, options);
  await opened.page.clock.resume();
  await opened.page.getByRole('heading', { level: 1 }).first().waitFor({ timeout: 10_000 });
  return opened;
}

const T = {
  en: { kunden: 'Clients & projects', entries: 'Entries', review: 'Review the day', meetings: 'Assign meetings' },
  de: { kunden: 'Kunden & Projekte', entries: 'Einträge', review: 'Tag durchsehen', meetings: 'Meetings zuordnen' },
};

describe('clients and projects', () => {
  for (const lang of ['en', 'de']) {
    test(`list, archive, client and project pages (${lang})`, async () => {
      const { page, context, errors } = await open(`page=kunden&lang=${lang}${lang === 'de' ? '&theme=light' : ''}`, { colorScheme: lang === 'de' ? 'light' : 'dark' });
      const table = page.getByTestId('client-table');
      await table.getByText('Acme GmbH').waitFor();
      await table.getByText(lang === 'en' ? '1 over' : '1 überzogen').first().waitFor();
      await shot(page, `kunden-list-${lang}`);

      await page.locator('[data-chip=archived]').click();
      await page.getByTestId('archive-table').getByText('Altkunde KG').waitFor();
      await shot(page, `kunden-archive-${lang}`);
      await page.locator('[data-chip=active]').click();

      await page.getByRole('searchbox').fill(lang === 'en' ? 'mobile' : 'mobile');
      await table.getByText('Nordlys AS').waitFor();
      assert.equal(await table.getByText('Acme GmbH').count(), 0);
      await page.getByRole('searchbox').fill('');

      await table.getByText('Acme GmbH').click();
      await page.getByTestId('client-page').waitFor();
      assert.match(await page.getByTestId('open-banner').textContent(), /1[.,]860/);
      await shot(page, `kunden-client-${lang}`);
      await page.getByTestId('client-page').getByRole('button', { name: /Website/ }).click();
      await page.getByTestId('project-page').waitFor();
      await page.getByTestId('project-entries').getByText(/Homepage polish|Feinschliff Startseite/).waitFor();
      await shot(page, `kunden-project-${lang}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('the save bar and the leave guard: save goes on to the page asked for, discard drops the change', async () => {
    const { page, context } = await open('page=kunden&section=client-C1-DEMO-0000-0000-000000000000&lang=en');
    const client = page.getByTestId('client-page');
    await client.waitFor();
    const bar = page.getByTestId('save-bar');
    assert.match(await bar.textContent(), /Saved/);
    const name = client.getByLabel('Name', { exact: true });
    await name.fill('Acme Europe GmbH');
    await bar.getByText('Not saved').waitFor();
    await shot(page, 'kunden-client-dirty-en');

    await page.getByRole('link', { name: 'Entries' }).or(page.getByRole('button', { name: /^Entries/ })).first().click();
    const ask = page.getByRole('alertdialog');
    await ask.waitFor();
    await shot(page, 'kunden-leave-guard-en');
    await ask.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('heading', { level: 1, name: 'Entries' }).waitFor();

    await page.getByRole('button', { name: /^Clients & projects/ }).first().click();
    await page.getByTestId('client-table').getByText('Acme Europe GmbH').waitFor();

    await page.getByTestId('client-table').getByText('Acme Europe GmbH').click();
    await client.getByLabel('Name', { exact: true }).fill('Changed again');
    await bar.getByText('Not saved').waitFor();
    await page.getByRole('button', { name: /^Entries/ }).first().click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Discard' }).click();
    await page.getByRole('heading', { level: 1, name: 'Entries' }).waitFor();
    await page.getByRole('button', { name: /^Clients & projects/ }).first().click();
    await page.getByTestId('client-table').getByText('Acme Europe GmbH').waitFor();
    assert.equal(await page.getByText('Changed again').count(), 0);

    // The bar's own save, and an empty name refused.
    await page.getByTestId('client-table').getByText('Acme Europe GmbH').click();
    await client.getByLabel('Name', { exact: true }).fill('  ');
    await client.getByText('Enter a name.').waitFor();
    assert.equal(await bar.getByRole('button', { name: 'Save' }).isDisabled(), true);
    await bar.getByRole('button', { name: 'Discard changes' }).click();
    await bar.getByText('Saved').waitFor();
    await context.close();
  });

  test('empty: the first client through the sheet, then its page', async () => {
    for (const lang of ['en', 'de']) {
      const { page, context, errors } = await open(`page=kunden&empty=1&lang=${lang}`);
      await page.getByText(lang === 'en' ? 'No clients yet' : 'Noch keine Kunden').waitFor();
      await shot(page, `kunden-empty-${lang}`);
      await page.getByRole('button', { name: lang === 'en' ? 'Add client' : 'Kunden anlegen' }).first().click();
      const sheet = page.getByTestId('new-client');
      await sheet.waitFor();
      await page.getByRole('dialog').getByRole('button', { name: lang === 'en' ? 'Add client' : 'Kunden anlegen' }).click();
      await sheet.getByText(lang === 'en' ? 'Enter a name.' : 'Gib einen Namen ein.').waitFor();
      await sheet.getByRole('textbox').first().fill('Muster AG');
      await shot(page, `kunden-new-client-${lang}`);
      await sheet.getByRole('textbox').first().press('Enter');
      await page.getByTestId('client-page').waitFor();
      assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'Muster AG');
      // Archiving the only client brings the empty state back.
      await page.getByRole('button', { name: lang === 'en' ? 'More actions for Muster AG' : 'Weitere Aktionen für Muster AG' }).click();
      await page.getByRole('menuitem', { name: lang === 'en' ? 'Archive …' : /Archivieren/ }).click();
      await page.getByRole('alertdialog').getByRole('button', { name: lang === 'en' ? 'Archive' : 'Archivieren' }).click();
      await page.getByText(lang === 'en' ? 'No clients yet' : 'Noch keine Kunden').waitFor();
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('errors: a failed creation keeps the sheet with its text; failed figures leave dashes', async () => {
    const { page, context } = await open('page=kunden&lang=en&fail=create_client,get_report');
    await page.getByTestId('client-table').getByText('Acme GmbH').waitFor();
    assert.equal(await page.getByTestId('client-table').getByText('€1,860.00').count(), 0);
    await page.getByRole('button', { name: 'Client', exact: true }).click();
    const sheet = page.getByTestId('new-client');
    await sheet.getByRole('textbox').first().fill('Neu');
    await sheet.getByRole('textbox').first().press('Enter');
    await sheet.getByRole('alert').getByText('The database is locked.').waitFor();
    await shot(page, 'kunden-create-failed-en');
    await context.close();
  });

  test('the bill menu exports the open time as a timesheet and offers the folder', async () => {
    const { page, context } = await open('page=kunden&lang=en');
    const table = page.getByTestId('client-table');
    await table.getByText('€1,860.00').waitFor();
    await table.getByRole('button', { name: 'Bill' }).first().click();
    await page.getByRole('menuitem', { name: 'Export timesheet as PDF…' }).click();
    await page.getByText('Saved: ~/Downloads/Tavo-Beleg-Acme-GmbH.pdf').waitFor();
    await page.getByRole('button', { name: 'Show in folder' }).waitFor();
    await shot(page, 'kunden-exported-en');
    await context.close();
  });

  test('a long list of clients stays in order and finds one by search', async () => {
    const { page, context } = await open('page=kunden&lang=de&bulkClients=120');
    const table = page.getByTestId('client-table');
    await table.getByText('Kunde 120').waitFor();
    assert.ok((await table.getByRole('row').count()) > 240);
    await page.locator('[data-chip=active]').getByText('124').waitFor();
    await page.getByRole('searchbox').fill('Kunde 077');
    await table.getByText('Projekt 77', { exact: true }).waitFor();
    assert.equal(await table.getByRole('row').count(), 3);
    await page.getByRole('searchbox').fill('');
    await shot(page, 'kunden-long-de');
    await context.close();
  });

  test('archive rows: restore a project, delete a client for good', async () => {
    const { page, context } = await open('page=kunden&lang=en&section=project-P21-DEMO-0000-0000-000000000000&timers=0');
    await page.getByTestId('project-page').waitFor();
    await page.getByRole('button', { name: 'More actions for Mobile App' }).click();
    await page.getByRole('menuitem', { name: 'Archive', exact: true }).click();
    await page.getByText('“Mobile App” archived').waitFor();
    await page.getByTestId('client-page').waitFor();
    await page.getByRole('button', { name: 'Clients & projects' }).first().click();
    await page.locator('[data-chip=archived]').click();
    const archive = page.getByTestId('archive-table');
    await archive.getByText('Mobile App').waitFor();
    await archive.getByRole('row', { name: /Mobile App/ }).getByRole('button', { name: 'Restore' }).click();
    await page.getByText('“Mobile App” restored').waitFor();
    await archive.getByText('Mobile App').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'More actions for Altkunde KG' }).click();
    await page.getByRole('menuitem', { name: 'Delete permanently …' }).click();
    const ask = page.getByRole('alertdialog');
    assert.match(await ask.textContent(), /Delete client “Altkunde KG” permanently\?/);
    await ask.getByRole('button', { name: 'Delete permanently' }).click();
    await page.getByText('Client “Altkunde KG” deleted').waitFor();
    await page.getByText('Nothing archived.').waitFor();
    await shot(page, 'kunden-archive-empty-en');
    await context.close();
  });

  test('deleting a project asks with its plan and removes it', async () => {
    const { page, context } = await open('page=kunden&section=project-P31-DEMO-0000-0000-000000000000&lang=en&timers=0');
    await page.getByTestId('project-page').waitFor();
    await page.getByRole('button', { name: /^More actions for/ }).click();
    await page.getByRole('menuitem', { name: 'Delete …' }).click();
    const ask = page.getByRole('alertdialog');
    await ask.waitFor();
    assert.match(await ask.textContent(), /Delete project “Maintenance & Support”\?/);
    assert.match(await ask.textContent(), /The project and 5 entries \(\d+:\d\d h\) are deleted\./);
    await shot(page, 'kunden-delete-plan-en');
    await ask.getByRole('button', { name: 'Delete project and 5 entries' }).click();
    await page.getByText('Project “Maintenance & Support” deleted').waitFor();
    await page.getByTestId('client-page').waitFor();
    await context.close();
  });

  test('a project with a running timer is not deleted: only the toast', async () => {
    const { page, context } = await open('page=kunden&section=project-P11-DEMO-0000-0000-000000000000&lang=en');
    await page.getByTestId('project-page').waitFor();
    await page.getByRole('button', { name: /^More actions for/ }).click();
    await page.getByRole('menuitem', { name: 'Delete …' }).click();
    await page.getByText("Stop this project's running timer first, then you can delete it.").waitFor();
    assert.equal(await page.getByRole('alertdialog').count(), 0);
    await context.close();
  });
});

describe('entries', () => {
  for (const lang of ['en', 'de']) {
    test(`list, chips, search and filter (${lang})`, async () => {
      const { page, context, errors } = await open(`page=eintraege&lang=${lang}${lang === 'de' ? '&theme=light' : ''}`, { colorScheme: lang === 'de' ? 'light' : 'dark' });
      const list = page.getByTestId('entries-list');
      await list.getByText(lang === 'en' ? 'Homepage polish' : 'Feinschliff Startseite').waitFor();
      await shot(page, `entries-${lang}`);
      await page.locator('[data-chip=unassigned]').click();
      await list.getByText('Weekly Product Sync').waitFor();
      assert.equal(await list.locator('[data-row]').count(), 1);
      await page.locator('[data-chip=all]').click();

      await page.getByRole('searchbox').fill('kickoff');
      await list.getByText(/Kickoff/).waitFor();
      assert.match(await page.getByRole('button', { name: /Filter/ }).textContent(), lang === 'en' ? /All time/ : /Gesamte Zeit/);
      await page.getByRole('searchbox').fill('zzzz-nothing');
      await page.getByText(lang === 'en' ? 'No entry matches this filter.' : /Kein Eintrag/).waitFor();
      await shot(page, `entries-nohits-${lang}`);
      await page.getByRole('button', { name: lang === 'en' ? 'Reset filter' : /zurücksetzen/ }).click();
      await list.waitFor();

      await page.getByRole('button', { name: /Filter/ }).click();
      await page.getByTestId('entries-filter').waitFor();
      await shot(page, `entries-filter-${lang}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('empty and error states', async () => {
    for (const lang of ['en', 'de']) {
      const empty = await open(`page=eintraege&lang=${lang}&empty=1`);
      await empty.page.getByText(lang === 'en' ? 'No entries yet · This month' : /Noch keine Einträge · Dieser Monat/).waitFor();
      await shot(empty.page, `entries-empty-${lang}`);
      await empty.context.close();
      const failed = await open(`page=eintraege&lang=${lang}&fail=list_entries`);
      await failed.page.getByText(lang === 'en' ? 'Entries not loaded' : /Einträge nicht geladen/).waitFor();
      await failed.page.getByRole('button', { name: lang === 'en' ? 'Retry' : /erneut/i }).waitFor();
      await shot(failed.page, `entries-error-${lang}`);
      await failed.context.close();
    }
  });

  // How fast the rows render is the benchmarks' business; here it is that a long list shows
  // all its rows while only a window of them is in the page.
  test('5,000 rows render; scrolling keeps only a window of them in the page', async () => {
    const { page, context } = await open('page=eintraege&lang=en&bulk=5000', { height: 900 });
    await page.getByTestId('entries-list').waitFor();
    await page.getByRole('button', { name: /Filter/ }).click();
    await page.getByTestId('entries-filter').getByRole('button', { name: /Period/ }).first().click();
    await page.getByRole('menuitemradio', { name: 'All time' }).click();
    const list = page.getByTestId('entries-list');
    await page.waitForFunction(() => Number(document.querySelector('[data-testid=entries-list]')?.getAttribute('aria-rowcount')) >= 5000, null, { timeout: 20_000 });
    await list.getByText('Task 80', { exact: true }).waitFor();
    await page.keyboard.press('Escape');
    await shot(page, 'entries-long-en');

    for (let i = 1; i <= 5; i++) {
      await list.locator('.viewport').evaluate((el, y) => (el.scrollTop = y), i * 40_000);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
      const inDom = await list.locator('[data-row]').count();
      assert.ok(inDom > 0 && inDom < 60, `${inDom} rows in the page`);
    }
    await list.getByText(/^Task \d+$/).first().waitFor();
    await shot(page, 'entries-long-scrolled-en');
    await context.close();
  });

  test('batch: billable off skips what may not change; deleting invoiced rows says why', async () => {
    const { page, context } = await open('page=eintraege&lang=en');
    const list = page.getByTestId('entries-list');
    await list.getByText('Weekly sync').waitFor();
    await list.getByRole('checkbox', { name: 'Select “Weekly sync”' }).check();
    await list.getByRole('checkbox', { name: 'Select “Homepage polish”' }).check();
    const bar = page.getByTestId('batch-bar');
    await bar.getByText(/2 selected · /).waitFor();
    await shot(page, 'entries-batch-en');
    await bar.getByRole('button', { name: 'Billable' }).click();
    await page.getByRole('menuitem', { name: 'Mark as not billable' }).click();
    await page.getByText('1 entry changed. 1 invoiced or running entry was left as it was.').waitFor();
    await list.locator('[data-row][aria-selected=true]').nth(1).waitFor();
    await page.keyboard.press('Escape');
    await bar.waitFor({ state: 'detached' });

    await page.getByRole('searchbox').fill('Kickoff');
    await list.getByRole('checkbox', { name: 'Select “Kickoff & concept”' }).check();
    await bar.getByRole('button', { name: 'More' }).click();
    await page.getByRole('menuitem', { name: 'Delete …' }).click();
    await page.getByText(/Invoiced in .* — locked so the invoice stays right\./).waitFor();
    await context.close();
  });

  test('a row opens in the editor beside the list; deleting there opens the row that follows', async () => {
    const { page, context } = await open('page=eintraege&lang=en');
    const list = page.getByTestId('entries-list');
    await list.getByText('Weekly sync').click();
    const pane = page.getByRole('complementary', { name: 'Entry' });
    await pane.getByRole('textbox').first().waitFor();
    assert.equal(await pane.getByRole('textbox').first().inputValue(), 'Weekly sync');
    await shot(page, 'entries-editor-en');
    await pane.getByRole('button', { name: /More/ }).first().click();
    await page.getByRole('menuitem', { name: 'Delete entry' }).click();
    await page.getByText('Entry “Weekly sync” deleted').waitFor();
    await list.getByText('Weekly sync').waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.querySelector('aside textarea, aside input')?.value === 'Proposal phase 2');
    await context.close();
  });

  test('a preset from a project page: its client over all time; the page built again starts fresh', async () => {
    const { page, context } = await open('page=kunden&section=project-P11-DEMO-0000-0000-000000000000&lang=en');
    await page.getByTestId('project-page').waitFor();
    await page.getByRole('button', { name: /^All \d+ ›$/ }).click();
    await page.getByRole('heading', { level: 1, name: 'Entries' }).waitFor();
    await page.getByRole('button', { name: /^Filter · All time/ }).waitFor();
    const list = page.getByTestId('entries-list');
    await list.getByText(/Kickoff/).waitFor();
    assert.equal(await list.getByText(/Nordlys AS/).count(), 0);
    await page.keyboard.press('Control+1');
    await page.getByRole('heading', { level: 1, name: 'Today' }).waitFor();
    await page.keyboard.press('Control+2');
    await page.getByRole('button', { name: /^Filter · This month/ }).waitFor();
    await context.close();
  });

  test('keyboard: J moves, Shift+J extends, X toggles, Mod+A selects all, Escape clears', async () => {
    const { page, context } = await open('page=eintraege&lang=de');
    const list = page.getByTestId('entries-list');
    await list.locator('[data-row]').first().waitFor();
    await page.locator('h1').click();
    await page.keyboard.press('j');
    await page.keyboard.press('Shift+J');
    await page.getByTestId('batch-bar').getByText(/2 ausgewählt/).waitFor();
    await page.keyboard.press('x');
    await page.getByTestId('batch-bar').getByText(/1 ausgewählt/).waitFor();
    await page.keyboard.press('Control+a');
    const all = await list.locator('[data-row]').count();
    await page.getByTestId('batch-bar').getByText(new RegExp(`${all} ausgewählt`)).waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('batch-bar').waitFor({ state: 'detached' });
    await context.close();
  });

  test('saving a filter: a blank name is refused, a name saves and shows in the list', async () => {
    const { page, context } = await open('page=eintraege&lang=en');
    await page.getByTestId('entries-list').waitFor();
    await page.locator('[data-chip=open]').click();
    await page.getByRole('button', { name: /Filter/ }).click();
    const pop = page.getByTestId('entries-filter');
    const field = pop.getByLabel('Name of the filter');
    await field.fill('   ');
    await field.press('Enter');
    await pop.getByText('Give the filter a name.').waitFor();
    await field.fill('Open now');
    await field.press('Enter');
    await page.getByText('Filter “Open now” saved — also in Ctrl K.').waitFor();
    await pop.getByRole('button', { name: 'Open now', pressed: true }).waitFor();
    await context.close();
  });
});

describe('day review and meetings', () => {
  for (const lang of ['en', 'de']) {
    test(`review: accept one, hide one with undo (${lang})`, async () => {
      const { page, context, errors } = await open(`page=heute&section=review&lang=${lang}`);
      const rows = page.getByTestId('review-rows');
      await rows.getByText('Visual Studio Code', { exact: true }).waitFor();
      await shot(page, `review-${lang}`);
      assert.equal(await page.getByRole('button', { name: lang === 'en' ? 'Next day' : /Nächster Tag/ }).isDisabled(), true);
      await page.getByRole('button', { name: lang === 'en' ? 'Accept “Visual Studio Code”' : '„Visual Studio Code“ übernehmen' }).click();
      await page.getByText(lang === 'en' ? '1 proposal accepted.' : /1 Vorschlag übernommen/).waitFor();
      await rows.getByText('Visual Studio Code', { exact: true }).waitFor({ state: 'detached' });

      await page.getByRole('button', { name: lang === 'en' ? 'More actions for Weekly Product Sync' : 'Weitere Aktionen für Weekly Product Sync' }).click();
      await page.getByRole('menuitem', { name: lang === 'en' ? 'Hide for this day' : /ausblenden/i }).click();
      const toast = page.getByText(lang === 'en' ? '“Weekly Product Sync” is hidden for this day. Nothing was deleted.' : '„Weekly Product Sync“ ist für diesen Tag ausgeblendet. Gelöscht wurde nichts.');
      await toast.first().waitFor();
      await page.getByText(lang === 'en' ? 'Nothing to add' : 'Nichts nachzutragen').first().waitFor();
      await shot(page, `review-hidden-${lang}`);
      await page.getByRole('button', { name: lang === 'en' ? 'Undo' : /Rückgängig/ }).click();
      await rows.getByText('Weekly Product Sync', { exact: true }).waitFor();
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('review: edit opens the manual entry with the proposal, a meeting opens its entry, a picked project is accepted', async () => {
    const { page, context } = await open('page=heute&section=review&lang=en');
    const rows = page.getByTestId('review-rows');
    await rows.getByText('Visual Studio Code', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'More actions for Visual Studio Code' }).click();
    await page.getByRole('menuitem', { name: 'Edit …' }).click();
    const manual = page.getByTestId('manual-entry');
    await manual.waitFor();
    assert.equal(await manual.getByLabel('Description').inputValue(), 'Visual Studio Code');
    await page.keyboard.press('Escape');
    await manual.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'More actions for Weekly Product Sync' }).click();
    await page.getByRole('menuitem', { name: 'Open entry' }).click();
    await page.getByRole('dialog', { name: 'Entry' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Entry' }).waitFor({ state: 'detached' });
    // Escape with nothing open closes the review.
    await rows.getByRole('button', { name: 'Weekly Product Sync', exact: true }).click();
    await page.getByRole('option', { name: /Mobile App/ }).first().click();
    await page.getByRole('button', { name: 'Accept 2' }).click();
    await page.getByText('2 proposals accepted.').waitFor();
    await page.getByText('Nothing to add').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { level: 1, name: 'Today' }).waitFor();
    await context.close();
  });

  test('meetings: a picked project is assigned', async () => {
    const { page, context } = await open('page=heute&lang=en');
    await page.getByRole('button', { name: 'Assign ›' }).click();
    const rows = page.getByTestId('meeting-rows');
    await rows.getByRole('button', { name: 'Weekly Product Sync', exact: true }).click();
    await page.getByRole('option', { name: /Website Relaunch/ }).first().click();
    await page.getByRole('button', { name: 'Apply 1' }).waitFor();
    await shot(page, 'meetings-chosen-en');
    await page.getByRole('button', { name: 'Accept the project for “Weekly Product Sync”' }).click();
    await page.getByText('1 meeting assigned.').waitFor();
    await page.getByText('All assigned').waitFor();
    await context.close();
  });

  test('review: empty and failed', async () => {
    const empty = await open('page=heute&section=review&lang=en&empty=1');
    await empty.page.getByText('Nothing to add').waitFor();
    await shot(empty.page, 'review-empty-en');
    await empty.context.close();
    const failed = await open('page=heute&section=review&lang=de&fail=get_day_review');
    await failed.page.getByText(/konnten nicht geladen|nicht geladen/).waitFor();
    await shot(failed.page, 'review-error-de');
    await failed.context.close();
  });

  test('meetings: ignore with the switch, stop ignoring returns to waiting', async () => {
    for (const lang of ['en', 'de']) {
      const { page, context } = await open(`page=heute&lang=${lang}`);
      await page.getByRole('button', { name: lang === 'en' ? 'Assign ›' : 'Zuordnen ›' }).click();
      await page.getByTestId('meeting-rows').getByText('Weekly Product Sync', { exact: true }).waitFor();
      await shot(page, `meetings-${lang}`);
      await page.getByRole('button', { name: lang === 'en' ? 'More actions for Weekly Product Sync' : 'Weitere Aktionen für Weekly Product Sync' }).click();
      await page.getByRole('menuitem', { name: lang === 'en' ? 'Ignore in Tavo' : 'In Tavo ignorieren' }).click();
      await page.getByText(lang === 'en' ? 'All assigned' : 'Alles zugeordnet').first().waitFor();
      await page.getByRole('radio', { name: lang === 'en' ? 'Ignored · 1' : 'Ignoriert · 1' }).click();
      await page.getByTestId('ignored-rows').waitFor();
      await shot(page, `meetings-ignored-${lang}`);
      await page.getByRole('button', { name: lang === 'en' ? 'Stop ignoring' : 'Nicht mehr ignorieren' }).click();
      await page.getByTestId('meeting-rows').getByText('Weekly Product Sync', { exact: true }).waitFor();
      assert.equal(await page.getByRole('radiogroup').count(), 0);
      await context.close();
    }
  });
});
