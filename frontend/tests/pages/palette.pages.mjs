// The main window's search-and-command palette on the demo module in Chromium: what it lists
// for commands only, shared project names, sentences and no hits; the proposal panel, run and
// adjusted, an action of another application with its answer, and the request row without an
// AI tool; links of other applications; the recent list; and the timing of remote answers and
// contact refreshes under the page's pinned clock.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { calls, launch, openPage, serve, shot, until } from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await serve(process.env.TAVO_PAGES_DIST);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function main(query = '', lang = 'en') {
  const opened = await openPage(browser, server.origin, `window=main&lang=${lang}&${query}`);
  await opened.page.getByRole('heading', { level: 1 }).first().waitFor({ timeout: 10_000 });
  return opened;
}

const dialog = (page) => page.getByRole('dialog', { name: /^(Search and commands|Suche und Befehle)$/ });
const input = (page) => dialog(page).getByRole('combobox');
const groupLabels = (page) => dialog(page).getByRole('group').evaluateAll((gs) => gs.map((g) => g.getAttribute('aria-label')));
const rowTitles = (page) => dialog(page).locator('.zr-palette-title').allTextContents();

// Opens with Mod+K and waits until every source answered.
async function openPalette(page) {
  await page.keyboard.press('Control+k');
  await input(page).waitFor();
  await until(page, () => !document.querySelector('.zr-palette-spinner'));
}

async function type(page, text) {
  await input(page).fill(text);
}

describe('palette', () => {
  test('opens with Mod+K, ">stop" lists only commands with the running timers\' stops, and Escape closes', async () => {
    const { page, context, errors } = await main('timers=2');
    await openPalette(page);
    assert.equal(await input(page).evaluate((e) => e === document.activeElement), true);
    await shot(page, 'palette-open-en');
    await type(page, '>stop');
    const labels = await groupLabels(page);
    assert.ok(labels.length > 0);
    assert.ok(labels.every((l) => l.startsWith('Commands')), labels.join('|'));
    const titles = await rowTitles(page);
    assert.equal(titles.filter((t) => t.startsWith('Stop timer: ')).length, 2, titles.join('|'));
    await shot(page, 'palette-commands-only');
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('in German a typed text finds a meeting of pelu after the wait, in its group', async () => {
    const { page, context, errors } = await main('timers=0', 'de');
    await openPalette(page);
    await type(page, 'sprint');
    await page.clock.runFor(150);
    await dialog(page).locator('[data-id="suite:zarvo:pelu/meeting/m-demo-1"]').waitFor();
    assert.ok((await groupLabels(page)).includes('Meetings · pelu'), (await groupLabels(page)).join('|'));
    await shot(page, 'palette-query-de');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a project name two clients share shows the disabled ambiguity row and a start for each', async () => {
    const { page, context, errors } = await main('timers=0');
    await page.evaluate(() => {
      const w = window.__tavoDemo.world;
      const [a, b] = w.projects.filter((p) => p.isActive && w.clients.find((c) => c.id === p.clientId)?.isActive);
      a.name = 'Website';
      b.name = 'Website';
      window.__tavoDemo.publish(true);
    });
    await openPalette(page);
    await type(page, 'website');
    const rows = dialog(page).getByRole('option');
    assert.match(await rows.nth(0).textContent(), /“Website” exists at 2 clients/);
    assert.equal(await rows.nth(0).getAttribute('aria-disabled'), 'true');
    assert.match(await rows.nth(1).textContent(), /Start timer: Website/);
    assert.match(await rows.nth(2).textContent(), /Start timer: Website/);
    await shot(page, 'palette-ambiguous');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('two words never show the request row, three do; Escape in a proposal returns to the proposals', async () => {
    const { page, context, errors } = await main('timers=0');
    await page.evaluate(() => {
      const proposal = (id, title) => ({ id, app: 'tavo', actionId: 'tavo.addTimeEntry', title, params: {}, adjustInApp: false,
        facts: [{ id: 'duration', label: 'Duration', value: '2:00', assumed: true, choice: null }] });
      window.__tavoDemo.overrides.resolve_sentence = () => [proposal('a', 'Add two hours'), proposal('b', 'Add two hours yesterday')];
    });
    await openPalette(page);
    await type(page, 'add two');
    assert.ok(!(await groupLabels(page)).includes('Request'));
    await type(page, 'add two hours');
    assert.ok((await groupLabels(page)).includes('Request'));
    await dialog(page).getByRole('option', { name: /Understand as a request/ }).click();
    await dialog(page).getByRole('group', { name: 'Proposals' }).waitFor();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await dialog(page).getByRole('heading', { name: 'Add two hours yesterday' }).waitFor();
    await shot(page, 'palette-proposal');
    await page.keyboard.press('Escape');
    await dialog(page).getByRole('group', { name: 'Proposals' }).waitFor();
    assert.equal(await dialog(page).getByRole('option', { selected: true }).locator('.zr-palette-title').textContent(), 'Add two hours yesterday');
    await page.keyboard.press('Escape');
    assert.ok((await groupLabels(page)).includes('Request'));
    assert.deepEqual(errors, []);
    await context.close();
  });

  // The proposal's facts by label: the shown value and whether it is marked assumed.
  const factsOf = (page) => dialog(page).locator('.zr-intent dt').evaluateAll((dts) => Object.fromEntries(dts.map((dt) => {
    const dd = dt.nextElementSibling;
    return [dt.textContent.trim(), { value: dd.firstElementChild.textContent.trim(), assumed: !!dd.querySelector('.zr-intent-badge') }];
  })));

  async function proposalFor(page, sentence) {
    await openPalette(page);
    await type(page, sentence);
    await dialog(page).getByRole('option', { name: /^(Understand as a request|Als Auftrag verstehen)/ }).click();
    await page.clock.runFor(400);
    await dialog(page).locator('.zr-intent').waitFor();
  }

  test('a sentence shows one proposal with project, day, duration and start, the start marked assumed; Run answers with Tavo\'s line', async () => {
    const { page, context, errors } = await main('timers=0');
    const { project, client } = await page.evaluate(() => {
      const w = window.__tavoDemo.world;
      const p = w.projects.find((x) => x.isActive && w.clients.find((c) => c.id === x.clientId)?.isActive);
      return { project: p, client: w.clients.find((c) => c.id === p.clientId) };
    });
    await proposalFor(page, 'gestern 2 Stunden Website');
    assert.equal(await dialog(page).getByRole('heading', { level: 2 }).textContent(), 'Add time entry');
    assert.deepEqual(await factsOf(page), {
      Project: { value: `${project.name} · ${client.name}`, assumed: false },
      Day: { value: 'Wed, 2026-03-04', assumed: false },
      Duration: { value: '2:00', assumed: false },
      Start: { value: '09:00', assumed: true },
      Description: { value: 'empty', assumed: true },
    });
    await shot(page, 'palette-sentence-proposal');
    await dialog(page).getByRole('button', { name: 'Run' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    await page.getByText('Tavo: Eintrag angelegt.').waitFor();
    const [run] = await calls(page, 'run_suite_own_action');
    assert.equal(run.args.actionId, 'tavo.addTimeEntry');
    assert.deepEqual(JSON.parse(run.args.paramsJson), {
      projectId: project.id, description: '', start: '2026-03-04T08:00:00Z', end: '2026-03-04T10:00:00Z',
    });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('in German the proposal reads as the native side writes it, and Adjust opens the entry dialog filled in', async () => {
    const { page, context, errors } = await main('timers=0', 'de');
    const project = await page.evaluate(() => {
      const w = window.__tavoDemo.world;
      return w.projects.find((x) => x.isActive && w.clients.find((c) => c.id === x.clientId)?.isActive).name;
    });
    await proposalFor(page, 'gestern 2 Stunden Website');
    const facts = await factsOf(page);
    assert.deepEqual(Object.keys(facts), ['Projekt', 'Tag', 'Dauer', 'Beginn', 'Beschreibung']);
    assert.equal(facts.Tag.value, 'Mi., 04.03.2026');
    assert.equal(await dialog(page).getByRole('heading', { level: 2 }).textContent(), 'Zeit nachtragen');
    await dialog(page).getByRole('button', { name: /^In Tavo anpassen/ }).click();
    const sheet = page.getByTestId('manual-entry');
    await sheet.waitFor();
    assert.match(await sheet.getByTestId('entry-project').textContent(), new RegExp(project));
    assert.equal(await sheet.getByTestId('entry-duration').textContent(), '2:00');
    const times = await sheet.locator('input').evaluateAll((inputs) => inputs.map((i) => i.value));
    assert.ok(times.includes('09:00') && times.includes('11:00'), JSON.stringify(times));
    await shot(page, 'palette-sentence-adjust-de');
    assert.deepEqual(await calls(page, 'run_suite_own_action'), [], 'adjusting runs nothing');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('an action of another application runs from its row and shows that application\'s answer line', async () => {
    const { page, context, errors } = await main('timers=0');
    await openPalette(page);
    await type(page, 'aufnahme');
    const row = dialog(page).locator('[data-id="suite-cmd:pelu.startRecording"]');
    assert.match(await row.textContent(), /Aufnahme starten.*pelu starts in the background/);
    await shot(page, 'palette-sibling-action');
    await row.click();
    await page.getByText('pelu: Aufnahme läuft.').waitFor();
    assert.deepEqual((await calls(page, 'invoke_suite_action')).map((c) => c.args), [{ actionId: 'pelu.startRecording', paramsJson: '{}' }]);
    await shot(page, 'palette-sibling-answer');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('without an AI tool the request row says what is needed and cannot be run', async () => {
    const { page, context, errors } = await main('timers=0&intent=none');
    await openPalette(page);
    await type(page, 'gestern 2 Stunden Website');
    const row = dialog(page).getByRole('option', { name: /Understand as a request/ });
    assert.match(await row.textContent(), /Needs an AI model · Settings › AI sessions/);
    assert.equal(await row.getAttribute('aria-disabled'), 'true');
    await row.click({ force: true });
    await page.clock.runFor(400);
    assert.deepEqual(await calls(page, 'resolve_sentence'), []);
    assert.equal(await dialog(page).locator('.zr-intent').count(), 0);
    await shot(page, 'palette-sentence-no-tool');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a hit with a title in markup shows it as text, and a link of another scheme only toasts', async () => {
    const { page, context, errors } = await main('timers=0');
    await page.evaluate(() => {
      window.__tavoDemo.overrides.suite_search = ({ query }) => (query ? [{
        kind: 'meeting', app: 'pelu', urn: 'zarvo:pelu/meeting/x', title: '<img src=x onerror="window.__hit=1">Budget',
        facts: { type: 'meeting', start: '2026-03-04T09:00:00Z', durationSeconds: 1800, attendeeCount: 2 }, deepLink: 'https://example.com/x',
      }] : []);
    });
    await openPalette(page);
    await type(page, 'budget');
    await page.clock.runFor(150);
    const row = dialog(page).getByRole('option', { name: /Budget/ });
    await row.waitFor();
    assert.equal(await row.locator('.zr-palette-title').textContent(), '<img src=x onerror="window.__hit=1">Budget');
    assert.equal(await dialog(page).locator('img').count(), 0);
    await shot(page, 'palette-markup-title');
    await row.click();
    await page.getByText('Can only be viewed in pelu').waitFor();
    assert.deepEqual(await calls(page, 'open_external'), []);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a remembered id that no longer exists is skipped, and a fallback row is not remembered', async () => {
    const { page, context, errors } = await main('timers=0');
    await page.evaluate(() => localStorage.setItem('tavo.paletteRecent', JSON.stringify(['project:gone', 'page:berichte', 7])));
    await openPalette(page);
    const recent = dialog(page).getByRole('group', { name: 'Recent' });
    assert.deepEqual(await recent.locator('.zr-palette-title').allTextContents(), ['Reports']);
    await type(page, 'zzqqxy');
    await dialog(page).getByText('No results for “zzqqxy”').waitFor();
    await shot(page, 'palette-no-hits');
    await dialog(page).getByRole('option', { name: /Search entries for/ }).click();
    await dialog(page).waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => localStorage.getItem('tavo.paletteRecent')), JSON.stringify(['project:gone', 'page:berichte', 7]));
    await openPalette(page);
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { level: 1, name: 'Reports' }).waitFor();
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('tavo.paletteRecent'))), ['page:berichte', 'project:gone']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('remote searches wait 120 ms after the last keystroke and drop answers to an older text', async () => {
    const { page, context, errors } = await main('timers=0');
    await page.evaluate(() => {
      const hit = (id, title) => ({ kind: 'invoice', app: 'ranvo', urn: `zarvo:ranvo/invoice/${id}`, title, deepLink: null,
        facts: { type: 'invoice', number: id, customer: 'Nordlys', grossCents: 1000, currencyCode: 'EUR', issueDate: '2026-03-01', state: 'sent' } });
      window.__late = [];
      window.__tavoDemo.overrides.suite_search = ({ query }) => {
        if (query === 'nor') return new Promise((resolve) => window.__late.push(() => resolve([hit('old', 'Nordlys old answer')])));
        return query ? [hit('new', 'Nordlys invoice')] : [];
      };
    });
    await openPalette(page);
    const asked = async () => (await calls(page, 'suite_search')).map((c) => c.args.query).filter((q) => q !== '');
    await type(page, 'no');
    await page.clock.runFor(60);
    await type(page, 'nor');
    await page.clock.runFor(100);
    assert.deepEqual(await asked(), []);
    await page.clock.runFor(30);
    await until(page, () => window.__late.length === 1);
    await type(page, 'nord');
    await page.clock.runFor(130);
    await dialog(page).getByRole('option', { name: /Nordlys invoice/ }).waitFor();
    await page.evaluate(() => window.__late[0]());
    await page.clock.runFor(40);
    assert.deepEqual(await asked(), ['nor', 'nord']);
    assert.equal(await dialog(page).getByRole('option', { name: /old answer/ }).count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('contacts load again 2,500 ms after a started presence refresh', async () => {
    const { page, context, errors } = await main('timers=0');
    await page.evaluate(() => {
      let round = 0;
      window.__tavoDemo.overrides.suite_search = ({ query }) => {
        if (query) return [];
        round += 1;
        return [{ kind: 'contact', app: 'vux', urn: 'zarvo:vux/contact/1', title: 'Amund Korvald', deepLink: null,
          facts: { type: 'contact', status: round === 1 ? 'available' : 'busy', observedAt: null, vuxRunning: true },
          actions: [{ actionId: 'vux.knockContact', title: 'Knock', titleDe: 'Anklopfen', titleEn: 'Knock', params: {} }] }];
      };
    });
    await openPalette(page);
    await type(page, 'amund');
    const row = dialog(page).getByRole('option', { name: /Amund Korvald/ });
    assert.match(await row.textContent(), /available/);
    await page.clock.runFor(2_400);
    assert.equal((await calls(page, 'suite_search')).filter((c) => c.args.query === '').length, 1);
    await page.clock.runFor(150);
    await until(page, () => document.querySelector('[role=dialog] [role=option]')?.textContent.includes('busy'));
    assert.equal((await calls(page, 'suite_search')).filter((c) => c.args.query === '').length, 2);
    await shot(page, 'palette-contact');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
