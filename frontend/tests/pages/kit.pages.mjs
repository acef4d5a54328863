// The kit's components in Chromium: layer keys and focus, menus, dialogs, toasts, pickers and
// the data table, on a bench page built apart from the program's page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { join, resolve } from 'node:path';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { build } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { launch, openPage, serve, shot } from './harness.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const base = resolve(process.env.TAVO_KIT_DIST ?? resolve(root, '../build/kit-pages'));
// A folder of this run's own, so two runs at once never serve each other's half-built page.
mkdirSync(base, { recursive: true });
const out = mkdtempSync(join(base, 'run-'));

let server;
let browser;

before(async () => {
  await build({
    root,
    configFile: false,
    logLevel: 'warn',
    base: './',
    plugins: [svelte({ configFile: resolve(root, 'svelte.config.js') })],
    build: { outDir: out, emptyOutDir: true, assetsInlineLimit: 0, rollupOptions: { input: resolve(root, 'tests/pages/kit/index.html') } },
  });
  server = await serve(out);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(out, { recursive: true, force: true });
});

async function bench(query = '', options = {}) {
  const opened = await openPage(browser, `${server.origin}/tests/pages/kit`, query, options);
  await opened.page.getByRole('heading', { name: 'Kit bench' }).waitFor({ timeout: 10_000 });
  return opened;
}

const log = (page) => page.evaluate(() => [...window.__kitLog]);
const focused = (page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');
const focusedLabel = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.id ?? '');

describe('sheet and layers', () => {
  test('focus goes into the sheet and back to its button; Escape cancels a clean sheet', async () => {
    const { page, context, errors } = await bench();
    const opener = page.getByTestId('open-sheet');
    await opener.click();
    const sheet = page.getByRole('dialog', { name: 'Edit entry' });
    await sheet.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.closest('[role="dialog"]') !== null), true);
    await shot(page, 'kit-sheet-open');
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-testid')), 'open-sheet');
    assert.deepEqual(await log(page), ['sheet-close:cancel']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('Escape in a dirty sheet does nothing; Mod+Enter runs its primary button', async () => {
    const { page, context } = await bench();
    await page.getByTestId('open-sheet').click();
    await page.getByLabel('Note').fill('typed');
    await page.keyboard.press('Escape');
    assert.equal(await page.getByRole('dialog', { name: 'Edit entry' }).count(), 1);
    await page.keyboard.press('Control+Enter');
    assert.deepEqual(await log(page), ['sheet-primary']);
    await context.close();
  });

  test('Escape with a menu open above the sheet closes only the menu', async () => {
    const { page, context } = await bench();
    await page.getByTestId('open-sheet').click();
    await page.getByLabel('Fruit in sheet').click();
    await page.getByRole('menu').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });
    assert.equal(await page.getByRole('dialog', { name: 'Edit entry' }).count(), 1);
    assert.equal(await focusedLabel(page), await page.getByLabel('Fruit in sheet').getAttribute('id'));
    await context.close();
  });

  test('Tab wraps inside the sheet', async () => {
    const { page, context } = await bench();
    await page.getByTestId('open-sheet').click();
    await page.getByRole('button', { name: 'Save', exact: true }).focus();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Close');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'Save');
    await context.close();
  });
});

describe('menus', () => {
  test('pressing b three times cycles through Backup, Bericht and Budget; choosing returns focus', async () => {
    const { page, context } = await bench();
    await page.getByRole('button', { name: 'Actions' }).click();
    await page.getByRole('menu').waitFor();
    assert.equal(await focused(page), 'Backup');
    const seen = [];
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('b');
      seen.push(await focused(page));
    }
    assert.deepEqual(seen, ['Bericht', 'Budget', 'Backup']);
    await page.keyboard.press('End');
    assert.equal(await focused(page), 'Export');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(page), 'Backup');
    await page.keyboard.press('Enter');
    assert.deepEqual(await log(page), ['menu:Backup']);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Actions');
    await context.close();
  });

  test('a menu near the bottom of the window opens above its button', async () => {
    const { page, context } = await bench('bottom=1');
    const button = page.getByRole('button', { name: 'Actions' });
    await button.click();
    await page.getByRole('menu').waitFor();
    await page.clock.runFor(300);
    const menuBox = await page.getByRole('menu').boundingBox();
    const buttonBox = await button.boundingBox();
    assert.ok(menuBox.y + menuBox.height <= buttonBox.y, `menu ${JSON.stringify(menuBox)} above ${JSON.stringify(buttonBox)}`);
    await shot(page, 'kit-menu-above');
    await context.close();
  });

  test('a select opened with Up has the last option focused', async () => {
    const { page, context } = await bench();
    await page.getByLabel('Fruit', { exact: true }).focus();
    await page.keyboard.press('ArrowUp');
    await page.getByRole('menu').waitFor();
    assert.equal(await focused(page), 'Plum');
    await page.keyboard.press('Enter');
    assert.match(await page.getByTestId('values').textContent(), /^plum\|/);
    await context.close();
  });
});

describe('dialogs and toasts', () => {
  test('Ctrl+Enter confirms a consequence but not a destructive confirmation', async () => {
    const { page, context } = await bench();
    await page.getByTestId('confirm-destructive').click();
    await page.getByRole('alertdialog').waitFor();
    await shot(page, 'kit-confirm-destructive');
    await page.keyboard.press('Control+Enter');
    assert.equal(await page.getByRole('alertdialog').count(), 1);
    assert.equal(await focused(page), 'Cancel');
    await page.keyboard.press('Escape');
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    await page.getByTestId('confirm-consequence').click();
    await page.getByRole('alertdialog').waitFor();
    assert.equal(await focused(page), 'Yes');
    await page.keyboard.press('Control+Enter');
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    assert.deepEqual(await log(page), ['confirm:destructive:false', 'confirm:consequence:true']);
    await context.close();
  });

  test('a toast with the pointer resting on it does not expire; leaving lets the rest run', async () => {
    const { page, context } = await bench();
    await page.getByTestId('toast').click();
    const toast = page.getByRole('status').filter({ hasText: 'Entry deleted' });
    await toast.waitFor();
    await shot(page, 'kit-toast');
    await toast.hover();
    await page.clock.runFor(15_000);
    assert.equal(await toast.count(), 1);
    await page.mouse.move(5, 5);
    await page.clock.runFor(10_500);
    await toast.waitFor({ state: 'detached' });
    assert.deepEqual(await log(page), ['expired']);
    await context.close();
  });
});

describe('controls', () => {
  test('stepper, colour and date keys', async () => {
    const { page, context } = await bench();
    const hours = page.getByRole('spinbutton', { name: 'Hours' });
    await hours.focus();
    await page.keyboard.press('PageUp');
    assert.equal(await hours.inputValue(), '8,00');
    await hours.fill('-1');
    await page.keyboard.press('Enter');
    assert.equal(await hours.inputValue(), '0,00');
    const hex = page.getByLabel('Custom colour (hex)');
    await hex.fill('abcd');
    await page.keyboard.press('Enter');
    assert.equal(await page.getByText('⚠ Hex value with 3 or 6 digits').count(), 1);
    await hex.fill('abc');
    await page.keyboard.press('Enter');
    const day = page.getByLabel('Day', { exact: true });
    await day.focus();
    await page.keyboard.press('ArrowUp');
    assert.equal(await day.inputValue(), '3/5/2026');
    await page.keyboard.press('ArrowDown');
    assert.match(await page.getByTestId('values').textContent(), /\|0\|#AABBCC\|2026-03-04\|/);
    await context.close();
  });

  test('the period menu offers week 53 in 2026', async () => {
    const { page, context } = await bench();
    await page.getByRole('button', { name: 'March 2026' }).click();
    const menu = page.getByRole('dialog', { name: 'Choose period' });
    await menu.waitFor();
    assert.equal(await menu.getByRole('button', { name: 'Week 53 2026' }).count(), 1);
    await shot(page, 'kit-period-menu');
    await menu.getByRole('button', { name: 'Week 53 2026' }).click();
    assert.match(await page.getByTestId('values').textContent(), /week-2026-53/);
    await context.close();
  });

  test('the shortcut field records a combination and Escape ends recording unchanged', async () => {
    const { page, context } = await bench();
    const field = page.getByRole('button', { name: 'Toggle shortcut' });
    await field.click();
    assert.equal(await field.textContent(), 'Press shortcut …');
    await page.keyboard.press('Escape');
    assert.match(await page.getByTestId('values').textContent(), /\|Ctrl\+Alt\+T\|/);
    await field.click();
    await page.keyboard.press('Control+Shift+KeyK');
    assert.match(await page.getByTestId('values').textContent(), /\|Ctrl\+Shift\+K\|/);
    await context.close();
  });
});

describe('picker', () => {
  test('the search takes focus, filters by label and keywords, and Enter picks the active row', async () => {
    const { page, context } = await bench();
    await page.getByRole('button', { name: 'Project' }).click();
    const search = page.getByRole('combobox', { name: 'Search client or project' });
    await search.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'combobox');
    await page.keyboard.type('acme web');
    assert.deepEqual((await page.getByRole('option').allTextContents()).map((t) => t.trim()), ['Website', '+ New project …']);
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await shot(page, 'kit-picker');
    await page.keyboard.press('ArrowUp');
    assert.equal((await page.locator('[role="option"][data-active]').textContent()).trim(), '+ New project …');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.match(await page.getByTestId('values').textContent(), /\|Support$/);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Project');
    await page.getByRole('button', { name: 'Project' }).click();
    await page.keyboard.type('nothing');
    assert.equal(await page.getByText('No matches').count(), 1);
    await page.keyboard.press('Enter');
    assert.deepEqual(await log(page), ['action:new']);
    await context.close();
  });
});

describe('data table and page header', () => {
  test('a narrow table drops the rightmost optional column; keys move and select', async () => {
    const { page, context } = await bench();
    const table = page.getByRole('grid', { name: 'Entries' });
    assert.deepEqual(await table.getByRole('columnheader').allTextContents(), ['', 'Date↕', 'Project', 'Note', 'Amount↕']);
    await page.getByRole('heading', { name: 'Kit bench' }).click();
    await page.keyboard.press('j');
    await page.keyboard.press('Shift+ArrowDown');
    assert.equal(await page.getByTestId('selection').textContent(), 'r1,r2');
    await page.keyboard.press('x');
    assert.equal(await page.getByTestId('selection').textContent(), 'r1');
    await page.keyboard.press('Escape');
    assert.equal(await page.getByTestId('selection').textContent(), '');
    await table.getByRole('button', { name: /Amount/ }).click();
    assert.equal(await table.getByRole('columnheader', { name: /Amount/ }).getAttribute('aria-sort'), 'ascending');
    await shot(page, 'kit-table');
    await context.close();
  });

  test('Ctrl+Enter clicks the page primary button unless it is disabled', async () => {
    const { page, context } = await bench();
    await page.getByRole('heading', { name: 'Kit bench' }).click();
    await page.keyboard.press('Control+Enter');
    await page.getByTestId('primary-toggle').click();
    await page.getByRole('heading', { name: 'Kit bench' }).click();
    await page.keyboard.press('Control+Enter');
    assert.deepEqual(await log(page), ['page-primary']);
    await context.close();
  });
});

describe('settings shell', () => {
  test('ueber finds Über; Enter opens its pane and highlights its row; Escape clears, then goes back', async () => {
    const { page, context } = await bench();
    const search = page.getByLabel('Search settings');
    await search.fill('ueber');
    assert.equal(await page.getByText('1 results').count(), 1);
    await page.keyboard.press('Enter');
    assert.equal(await page.getByTestId('pane').textContent(), 'about|0');
    assert.equal(await search.inputValue(), '');
    assert.equal(await page.locator('[data-setting="about-version"]').getAttribute('data-highlighted'), 'true');
    await search.fill('nothing here');
    assert.equal(await page.getByText('No setting found').count(), 1);
    await page.keyboard.press('Escape');
    assert.equal(await search.inputValue(), '');
    await page.keyboard.press('Escape');
    assert.equal(await page.getByTestId('pane').textContent(), 'about|1');
    await context.close();
  });
});

describe('sidebar', () => {
  test('collapses to icons with labelled items and expands again', async () => {
    const { page, context } = await bench();
    const nav = page.getByRole('navigation', { name: 'Sections' });
    assert.equal(await nav.getByText('99+').count(), 1);
    const toggle = nav.getByRole('button', { name: 'Collapse sidebar (Ctrl+\\)' });
    await toggle.click();
    assert.equal(await nav.getAttribute('data-collapsed'), 'true');
    assert.equal(await nav.getByRole('button', { name: 'Entries' }).getAttribute('title'), 'Entries');
    assert.equal(await nav.getByRole('button', { name: 'Today' }).getAttribute('aria-current'), 'page');
    await page.waitForFunction(() => document.querySelector('nav.zr-sidebar')?.getBoundingClientRect().width === 64, null, { timeout: 5000 });
    await shot(page, 'kit-sidebar-collapsed');
    await nav.getByRole('button', { name: 'Expand sidebar (Ctrl+\\)' }).click();
    assert.equal(await nav.getAttribute('data-collapsed'), 'false');
    await nav.getByRole('button', { name: /Entries/ }).click();
    assert.equal(await nav.getByRole('button', { name: /Entries/ }).getAttribute('aria-current'), 'page');
    await context.close();
  });
});

describe('navigation item', () => {
  test('shows its shortcut as key caps, as text or only in the tooltip, and carries its owner\'s marks', async () => {
    const { page, context } = await bench();
    const nav = page.getByRole('navigation', { name: 'Sections' });
    const today = nav.getByRole('button', { name: /Today/ });
    const tool = nav.getByRole('button', { name: /New/ });
    const reports = nav.locator('[data-page="reports"]');
    assert.equal(await today.locator('.zr-keycaps').count(), 1);
    assert.equal(await today.getAttribute('title'), null);
    assert.equal(await tool.locator('.zr-keycaps').count(), 0);
    assert.equal(await tool.locator('kbd').textContent(), 'Ctrl+N');
    assert.equal(await tool.getAttribute('title'), 'New · Ctrl+N');
    assert.equal(await reports.locator('kbd').count(), 0);
    assert.equal(await reports.getAttribute('title'), 'Reports · Ctrl+3');
    assert.equal(await reports.getByTestId('nav-mark').textContent(), 'mark open');
    await tool.click();
    assert.deepEqual(await log(page), ['nav-new']);
    await reports.click();
    assert.equal(await reports.getAttribute('aria-current'), 'page');

    await nav.getByRole('button', { name: 'Collapse sidebar (Ctrl+\\)' }).click();
    assert.equal(await nav.getAttribute('data-collapsed'), 'true');
    assert.equal(await reports.getByTestId('nav-mark').textContent(), 'mark collapsed');
    assert.equal(await reports.getAttribute('title'), 'Reports · Ctrl+3');
    assert.equal(await tool.locator('kbd').count(), 0);
    await context.close();
  });
});

describe('themes', () => {
  for (const theme of ['dark', 'light']) {
    test(`the bench renders in ${theme}`, async () => {
      const { page, context, errors } = await bench(`theme=${theme}&lang=de`);
      await shot(page, `kit-bench-${theme}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
