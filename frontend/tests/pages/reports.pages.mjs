// The reports page of the main window on the demo module in Chromium: the three tabs in both
// languages and themes with an empty and a full store, the period and custom range controls
// with the queries they send, the load failure, and the exports running, saved, cancelled and
// failed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { KIT, TEXTS, calls, launch, openPage, serve, shot, until, waitCalls } from './harness.mjs';

const fill = (text, ...args) => {
  let i = 0;
  return text.replace(/%(?:\d+\$)?(?:ll|l)?[@d]/g, () => String(args[i++]));
};

let server;
// The period tab's table rows: a client's, and its projects' under it.
const CLIENT_ROW = '[role=row]:has([data-client])';
const PROJECT_ROW = '[role=row]:has([data-project])';

let browser;

before(async () => {
  server = await serve(process.env.TAVO_DEMO_PAGES_DIST);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function reports(query = '', options = {}) {
  const opened = await openPage(browser, server.origin, `window=main&page=berichte&${query}`, options);
  await opened.page.locator('[role="tabpanel"] [data-kpi], [data-testid="load-error"]').first().waitFor({ timeout: 10_000 });
  return opened;
}

const reportCalls = (page) => calls(page, 'get_report');
const lastQuery = async (page) => (await reportCalls(page)).at(-1).args.query;
const tab = (page, name) => page.getByRole('tab', { name });
const toast = (page) => page.locator('.zr-toast:not([inert])').last();

async function menuItem(page, name) {
  const menu = page.locator('[role="menu"]:not([inert])');
  await menu.first().waitFor();
  let last = '';
  for (let same = 0; same < 2; ) {
    const box = JSON.stringify(await menu.first().boundingBox());
    same = box === last ? same + 1 : 0;
    last = box;
    if (same < 2) await new Promise((r) => setTimeout(r, 30));
  }
  return menu.getByRole('menuitem', { name, exact: true });
}

describe('reports page renders', () => {
  for (const lang of ['en', 'de']) {
    for (const theme of ['dark', 'light']) {
      for (const store of ['full', 'empty']) {
        test(`${lang} ${theme} ${store}`, async () => {
          const T = TEXTS[lang];
          const { page, context, errors } = await reports(`lang=${lang}&theme=${theme}${store === 'empty' ? '&empty=1' : ''}`);
          assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), T['reports.title']);
          // Opening on 5 March: all of March, compared with February, charted by day.
          const q = await lastQuery(page);
          assert.deepEqual(
            { ...q },
            { period: 'custom', customStart: '2026-03-01', customEnd: '2026-03-31', compareStart: '2026-02-01', compareEnd: '2026-02-28', granularity: 'day', clientId: null },
          );
          assert.equal(await page.getByRole('tabpanel').getAttribute('aria-label'), T['main.berichte.tab.period']);
          const tiles = page.locator('[data-kpi]');
          assert.equal(await tiles.count(), 4);
          if (store === 'empty') {
            const month = lang === 'de' ? 'März 2026' : 'March 2026';
            assert.equal(await page.getByTestId('period-empty').textContent(), fill(T['main.berichte.empty'], month));
            assert.equal(await page.locator('[data-kpi="time"] .zr-stat-value').textContent().then((t) => t.trim()), '0:00');
            assert.equal(await page.locator('[data-kpi="rate"] .zr-stat-note').textContent(), T['main.berichte.kpi.rateHow']);
          } else {
            assert.equal(await page.locator('.plot .bar').count(), 31);
            assert.ok((await page.locator(CLIENT_ROW).count()) > 0);
            assert.match(await page.locator('[data-kpi="time"] .zr-stat-note').textContent(), new RegExp(`^${lang === 'de' ? 'Feb\\.?' : 'Feb'} \\d+:\\d\\d · [+−±]\\d+:\\d\\d$`));
          }
          await shot(page, `reports-period-${lang}-${theme}-${store}`);

          await tab(page, new RegExp(`^${T['main.berichte.tab.open']}`)).click();
          assert.match(await page.getByRole('tabpanel').getAttribute('aria-label'), new RegExp(`^${T['main.berichte.tab.open']}`));
          if (store === 'empty') {
            assert.match(await page.getByTestId('billing-empty').textContent(), new RegExp(T['main.berichte.open.empty.title']));
          } else {
            await page.locator('[data-kpi="open"]').waitFor();
            assert.ok((await page.getByTestId('open-table').locator('[role=row]:has([data-client])').count()) > 0);
          }
          await shot(page, `reports-billing-${lang}-${theme}-${store}`);

          await tab(page, new RegExp(`^${T['main.berichte.tab.budgets']}`)).click();
          if (store === 'empty') {
            assert.match(await page.getByTestId('budgets-empty').textContent(), new RegExp(T['main.berichte.budgets.empty.title']));
          } else {
            assert.ok((await page.locator('[data-budget]').count()) > 0);
          }
          await shot(page, `reports-budgets-${lang}-${theme}-${store}`);
          // Switching tabs loads nothing again.
          assert.equal((await reportCalls(page)).length, 1);
          assert.deepEqual(errors, []);
          await context.close();
        });
      }
    }
  }
});

describe('period sections', () => {
  for (const lang of ['en', 'de']) {
    test(`a client's projects open and close; the rhythm grid in ${lang}`, async () => {
      const T = TEXTS[lang];
      const { page, context, errors } = await reports(`lang=${lang}&theme=${lang === 'de' ? 'light' : 'dark'}`);
      const first = page.locator(CLIENT_ROW).first();
      const name = (await first.locator('.name').textContent()).trim();
      const chevron = first.getByRole('button', { name: fill(T['main.berichte.expand'], name) });
      assert.equal(await page.locator(PROJECT_ROW).count(), 0);
      await chevron.click();
      assert.ok((await page.locator(PROJECT_ROW).count()) > 0);
      assert.equal(await first.getByRole('button', { name: fill(T['main.berichte.collapse'], name) }).getAttribute('aria-expanded'), 'true');
      assert.equal(await first.getAttribute('aria-expanded'), 'true');
      // From the keyboard: ArrowLeft on a project goes to its client, shuts it there, ArrowRight opens it.
      await page.locator(PROJECT_ROW).first().focus();
      await page.keyboard.press('ArrowLeft');
      assert.equal(await first.evaluate((el) => el === document.activeElement), true);
      await page.keyboard.press('ArrowLeft');
      assert.equal(await page.locator(PROJECT_ROW).count(), 0);
      assert.equal(await first.getAttribute('aria-expanded'), 'false');
      await page.keyboard.press('ArrowRight');
      assert.ok((await page.locator(PROJECT_ROW).count()) > 0);
      assert.equal(await page.getByTestId('period-clients').getByRole('treegrid').count(), 1);
      // Share bars: the client's percent of the table's total.
      assert.match(await first.locator('.meter').getAttribute('aria-label'), new RegExp(`^${fill(T['main.berichte.share'], '\\d+')}$`));
      const rhythm = page.getByTestId('rhythm');
      assert.equal(await rhythm.locator('[role="cell"]').count(), 7 * 17);
      assert.deepEqual((await rhythm.locator('.hour').allTextContents()).filter(Boolean), ['6', '10', '14', '18', '22']);
      const cell = rhythm.locator('[role="row"]').nth(3).locator('[role="cell"]').nth(10 - 6);
      const thursday = lang === 'de' ? 'Do' : 'Thu';
      assert.match(await cell.getAttribute('aria-label'), new RegExp(`^${fill(T['reports.rhythm.cell'], thursday, 10)}, \\d+:\\d\\d$`));
      await page.locator('.zr-table-foot').scrollIntoViewIfNeeded();
      await shot(page, `reports-clients-open-${lang}`);
      await rhythm.scrollIntoViewIfNeeded();
      await shot(page, `reports-rhythm-${lang}`);
      assert.equal((await page.locator('.zr-table-foot [role=gridcell]').first().textContent()).trim(), T['reports.total']);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('period controls', () => {
  test('the week unit picks the ISO week that holds the first day of March', async () => {
    const { page, context, errors } = await reports('lang=en');
    await page.getByRole('radio', { name: TEXTS.en['main.berichte.unit.week'] }).click();
    await waitCalls(page, 'get_report', 2);
    const q = await lastQuery(page);
    assert.deepEqual([q.customStart, q.customEnd, q.compareStart, q.compareEnd, q.granularity], ['2026-02-23', '2026-03-01', '2026-02-16', '2026-02-22', 'day']);
    assert.match(await page.getByTestId('period-stepper').textContent(), /Week 9 2026/);
    await page.getByRole('button', { name: KIT.en['period.next'] }).click();
    await waitCalls(page, 'get_report', 3);
    assert.equal((await lastQuery(page)).customStart, '2026-03-02');
    await page.getByRole('radio', { name: TEXTS.en['main.berichte.unit.quarter'] }).click();
    await waitCalls(page, 'get_report', 4);
    const quarter = await lastQuery(page);
    assert.deepEqual([quarter.customStart, quarter.customEnd, quarter.compareStart, quarter.compareEnd, quarter.granularity], ['2026-01-01', '2026-03-31', '2025-10-01', '2025-12-31', 'week']);
    await page.locator('[data-kpi="time"] .zr-stat-note').waitFor();
    assert.match(await page.locator('[data-kpi="time"] .zr-stat-note').textContent(), /^Q4 /);
    await shot(page, 'reports-quarter-en');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a custom range from the popover, its presets and its compare range', async () => {
    const { page, context, errors } = await reports('lang=de&theme=light');
    await page.getByRole('radio', { name: TEXTS.de['main.berichte.unit.custom'] }).click();
    const popover = page.getByTestId('custom-range');
    await popover.waitFor();
    // The current month's bounds stay and its preset shows pressed.
    assert.equal(await popover.getByRole('button', { name: KIT.de['dateRange.thisMonth'] }).getAttribute('aria-pressed'), 'true');
    await shot(page, 'reports-custom-popover-de-light');
    await popover.getByRole('button', { name: KIT.de['dateRange.lastWeek'] }).click();
    assert.equal(await popover.getByRole('button', { name: KIT.de['dateRange.lastWeek'] }).getAttribute('aria-pressed'), 'true');
    // The preset shows its first month, February; later days than today cannot be picked.
    assert.match(await popover.textContent(), /Februar 2026/);
    await popover.getByRole('button', { name: KIT.de['monthNav.next'] }).click();
    assert.equal(await popover.locator('[data-day="2026-03-06"]').isDisabled(), true);
    // Picking one day awaits the end; Done takes the single day.
    await popover.locator('[data-day="2026-03-04"]').click();
    assert.match(await popover.textContent(), new RegExp(KIT.de['dateRange.endHint']));
    await popover.locator('[data-day="2026-03-02"]').click();
    await popover.getByRole('button', { name: KIT.de['common.done'] }).click();
    await until(page, () => window.__tavoDouble.calls.filter((c) => c.command === 'get_report').at(-1).args.query.customStart === '2026-03-02');
    const q = await lastQuery(page);
    assert.deepEqual([q.customStart, q.customEnd, q.compareStart, q.compareEnd, q.granularity], ['2026-03-02', '2026-03-04', '2026-02-27', '2026-03-01', 'day']);
    assert.match(await page.getByTestId('custom-button').textContent(), /2\. März 2026 – 4\. März 2026/);
    await page.locator('[data-kpi="time"]').waitFor();
    // The comparison note shows only when the earlier period has time; asked without waiting.
    const note = page.locator('[data-kpi="time"] .zr-stat-note');
    if (await note.count()) assert.match(await note.textContent(), new RegExp(`^${TEXTS.de['main.berichte.before']} `));
    await shot(page, 'reports-custom-de-light');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the client filter is part of the query', async () => {
    const { page, context, errors } = await reports('lang=en');
    await page.getByTestId('client-filter').getByRole('button').click();
    const menu = page.locator('[role="menu"]:not([inert])');
    await menu.getByRole('menuitemradio').nth(1).waitFor();
    assert.equal(await menu.getByRole('menuitemradio').first().textContent().then((t) => t.trim()), TEXTS.en['main.entries.filter.allClients']);
    const name = (await menu.getByRole('menuitemradio').nth(1).textContent()).trim();
    await menu.getByRole('menuitemradio').nth(1).click();
    await waitCalls(page, 'get_report', 2);
    const id = (await lastQuery(page)).clientId;
    assert.ok(id);
    const clients = await page.evaluate(() => window.__tavoDouble.world.clients.map((c) => ({ id: c.id, name: c.name })));
    assert.equal(clients.find((c) => c.id === id)?.name, name);
    await page.locator(CLIENT_ROW).first().waitFor();
    assert.equal(await page.locator(CLIENT_ROW).count(), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a client name and a chart bar open the Entries page', async () => {
    const { page, context, errors } = await reports('lang=en');
    await page.locator(`${CLIENT_ROW} .name`).first().click();
    await until(page, () => document.querySelector('h1')?.textContent === 'Entries');
    await page.getByRole('link', { name: /Reports/ }).or(page.locator('nav [data-page="berichte"], nav a, nav button').filter({ hasText: 'Reports' })).first().click();
    await page.locator('.plot .bar').first().waitFor();
    assert.equal(await page.getByRole('tabpanel').getAttribute('data-tab'), 'zeitraum');
    const bar = page.locator('.plot .bar').nth(2);
    assert.match(await bar.getAttribute('aria-label'), /^Tue, Mar 3 · Billable \d+:\d\d · Internal \d+:\d\d$/);
    await bar.click();
    await until(page, () => document.querySelector('h1')?.textContent === 'Entries');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('loading', () => {
  test('a failed load shows the notice and Retry loads again', async () => {
    const opened = await openPage(browser, server.origin, 'window=main&page=heute&lang=en');
    const { page, context, errors } = opened;
    await page.getByRole('heading', { level: 1 }).first().waitFor();
    await page.evaluate(() => window.__tavoDouble.refuse('get_report', 'database is locked'));
    await page.locator('nav').getByText('Reports', { exact: true }).first().click();
    await page.getByTestId('load-error').waitFor();
    assert.match(await page.getByTestId('load-error').textContent(), new RegExp(TEXTS.en['main.berichte.loadError.title']));
    await shot(page, 'reports-load-failed-en');
    // The toolbar stays usable.
    assert.equal(await page.getByRole('radio', { name: 'Year' }).isEnabled(), true);
    await page.evaluate(() => window.__tavoDouble.allow('get_report'));
    await page.getByRole('button', { name: TEXTS.en['common.retry'] }).click();
    await page.locator('[data-kpi="time"]').waitFor();
    assert.equal(await page.getByTestId('load-error').count(), 0);
    assert.deepEqual(errors.filter((e) => !/Berichte load failed/.test(e)), []);
    await context.close();
  });
});

describe('exports', () => {
  const csv = TEXTS.en['main.berichte.export.csv'];

  test('the CSV export runs, is saved with a reveal action, and the reveal goes to the folder', async () => {
    const { page, context, errors } = await reports('lang=en');
    await page.evaluate(() => window.__tavoDouble.hold('export_report_csv'));
    await page.getByRole('button', { name: TEXTS.en['main.berichte.export'] }).click();
    await (await menuItem(page, csv)).click();
    // Running: the export button is busy and no second export starts.
    const button = page.getByRole('button', { name: TEXTS.en['main.berichte.export'] });
    await until(page, () => document.querySelector('[data-page="berichte"] .actions button')?.getAttribute('aria-busy') === 'true');
    await shot(page, 'reports-export-running-en');
    assert.equal(await button.isDisabled(), true);
    await page.evaluate(() => window.__tavoDouble.release('export_report_csv'));
    await toast(page).waitFor();
    assert.match(await toast(page).textContent(), /Saved: ~\/Downloads\/time_entries_report\.csv/);
    const args = (await calls(page, 'export_report_csv'))[0].args;
    assert.equal(args.query.customStart, '2026-03-01');
    await shot(page, 'reports-export-saved-en');
    await toast(page).getByRole('button', { name: TEXTS.en['main.berichte.exported.reveal'] }).click();
    await waitCalls(page, 'reveal_path', 1);
    assert.equal((await calls(page, 'reveal_path'))[0].args.path, '~/Downloads/time_entries_report.csv');
    assert.equal(await button.isDisabled(), false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('after a switch to German the open toast and the chart speak German', async () => {
    const { page, context, errors } = await reports('lang=en');
    const bar = page.locator('.plot .bar').nth(2);
    assert.match(await bar.getAttribute('title'), new RegExp(TEXTS.en['reports.timeline.billable']));
    await page.getByRole('button', { name: TEXTS.en['main.berichte.export'] }).click();
    await (await menuItem(page, csv)).click();
    await toast(page).getByText('Saved: ~/Downloads/time_entries_report.csv').waitFor();
    await page.evaluate(() => {
      window.__tavoDouble.world.settings.language = 'de';
      window.__tavoDouble.publish();
    });
    await page.getByRole('heading', { level: 1, name: TEXTS.de['reports.title'] }).waitFor();
    await toast(page).getByText('Gespeichert: ~/Downloads/time_entries_report.csv').waitFor();
    await toast(page).getByRole('button', { name: TEXTS.de['main.berichte.exported.reveal'] }).waitFor();
    assert.match(await bar.getAttribute('title'), new RegExp(TEXTS.de['reports.timeline.billable']));
    await shot(page, 'reports-export-saved-switched-de');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a cancelled save dialog shows nothing; a failed export shows the error toast', async () => {
    const { page, context, errors } = await reports('lang=de&theme=light');
    const T = TEXTS.de;
    await page.evaluate(() => window.__tavoDouble.answer('export_report_csv', { path: null }));
    await page.getByRole('button', { name: T['main.berichte.export'] }).click();
    await (await menuItem(page, T['main.berichte.export.csv'])).click();
    await waitCalls(page, 'export_report_csv', 1);
    await until(page, () => document.querySelector('[data-page="berichte"] .actions button')?.getAttribute('aria-busy') !== 'true');
    assert.equal(await page.locator('.zr-toast').count(), 0);
    await page.evaluate(() => window.__tavoDouble.refuse('export_timesheet_pdf', 'Der Ordner ist schreibgeschützt.'));
    const row = page.locator(CLIENT_ROW).first();
    await row.getByRole('button', { name: new RegExp(fill(T['main.berichte.rowActions'], '')) }).click();
    await (await menuItem(page, T['reports.timesheet.export'])).click();
    await toast(page).waitFor();
    assert.equal(await toast(page).locator('.zr-toast-message').textContent(), `${T['common.error']} — Der Ordner ist schreibgeschützt.`);
    const pdf = (await calls(page, 'export_timesheet_pdf'))[0].args;
    assert.equal(pdf.clientId, await row.locator('[data-client]').getAttribute('data-client'));
    assert.equal(pdf.query.customEnd, '2026-03-31');
    await shot(page, 'reports-export-failed-de-light');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a client timesheet from the export menu and the open time from the bill menu', async () => {
    const { page, context, errors } = await reports('lang=en&theme=dark');
    const first = (await page.locator(`${CLIENT_ROW} .name`).first().textContent()).trim();
    await page.getByRole('button', { name: TEXTS.en['main.berichte.export'] }).click();
    await (await menuItem(page, first)).click();
    await toast(page).waitFor();
    assert.match(await toast(page).textContent(), /Saved: ~\/Downloads\/Tavo-Beleg-.*\.pdf/);
    await tab(page, /^Billing/).click();
    const billRow = page.getByTestId('open-table').locator('[role=row]:has([data-client])').first();
    await billRow.getByRole('button', { name: TEXTS.en['main.berichte.bill'] }).click();
    await shot(page, 'reports-bill-menu-en');
    await (await menuItem(page, TEXTS.en['reports.timesheet.export'])).click();
    await waitCalls(page, 'export_timesheet_pdf', 2);
    const open = (await calls(page, 'export_timesheet_pdf'))[1].args;
    assert.equal(open.clientId, await billRow.locator('[data-client]').getAttribute('data-client'));
    assert.equal(open.query.customEnd, '2026-03-05');
    assert.equal(open.query.compareStart, null);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
