// The main window on the demo module in Chromium: its pages in both languages and themes, and
// the timer, manual-entry, strip, autosave and deletion journeys. Journeys start from the demo's
// day without running timers (`timers=0`): three entries this morning, the last without a
// project.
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

async function pickProject(page, holder, name) {
  await holder.getByRole('button').first().click();
  await page.getByRole('option', { name }).first().click();
}

// The demo's entry of today with that description, as the page's world holds it.
const entryId = (page, description) =>
  page.evaluate((d) => window.__tavoDemo.world.entries.find((e) => e.description === d).id, description);

// The sidebar's width glides in real time, whatever the page's clock says: waits for it.
const sidebarWidthWithin = (page, min, max) =>
  until(page, ([lo, hi]) => {
    const w = document.querySelector('nav[data-collapsed]').getBoundingClientRect().width;
    return w >= lo && w <= hi;
  }, [min, max]);

async function main(query = '', options = {}) {
  const opened = await openPage(browser, server.origin, `window=main&${query}`, options);
  await opened.page.getByRole('heading', { level: 1 }).first().waitFor({ timeout: 10_000 });
  return opened;
}

describe('main window renders', () => {
  const cases = [
    { lang: 'en', theme: 'dark', title: 'Today', tracked: /tracked/ },
    { lang: 'en', theme: 'light', title: 'Today', tracked: /tracked/ },
    { lang: 'de', theme: 'dark', title: 'Heute', tracked: /erfasst/ },
    { lang: 'de', theme: 'light', title: 'Heute', tracked: /erfasst/ },
  ];
  for (const c of cases) {
    test(`${c.lang} ${c.theme}`, async () => {
      const { page, context, errors } = await main(`lang=${c.lang}&theme=${c.theme}`);
      assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), c.title);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), c.theme);
      assert.equal(await page.evaluate(() => document.documentElement.lang), c.lang);
      assert.match(await page.locator('.subtitle').textContent(), c.tracked);
      await page.getByTestId('day-rows').waitFor();
      await shot(page, `main-today-${c.lang}-${c.theme}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // Nothing cut or covered: the start row's picker ends before the Start button, the sidebar's
  // tools and the entries' status show their whole labels, the time boxes hold "10:45", and
  // the table's checkboxes are drawn by the page, not white squares of the toolkit.
  for (const c of cases) {
    test(`layout ${c.lang} ${c.theme}`, async () => {
      const { page, context, errors } = await main(`lang=${c.lang}&theme=${c.theme}&timers=0`, { colorScheme: c.theme });
      await page.getByTestId('day-rows').waitFor();
      await page.getByTestId('start-project').getByRole('button').first().click();
      await page.getByRole('option', { name: /Maintenance|Wartung/ }).first().click();
      const cut = (selector) =>
        page.evaluate((s) => [...document.querySelectorAll(s)].filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent), selector);
      const edges = await page.evaluate(() => ({
        picker: document.querySelector('[data-testid=start-project]').getBoundingClientRect().right,
        start: document.querySelector('[data-testid=start-button]').getBoundingClientRect().left,
      }));
      assert.ok(edges.picker <= edges.start, JSON.stringify(edges));
      assert.deepEqual(await cut('nav [data-tool] .zr-nav-label'), []);
      await shot(page, `main-layout-today-${c.lang}-${c.theme}`);

      await page.keyboard.press('Control+n');
      const sheet = page.getByTestId('manual-entry');
      const start = sheet.getByRole('textbox', { name: c.lang === 'en' ? 'Start' : 'Beginn', exact: true });
      await start.fill('10:45');
      await start.press('Tab');
      assert.equal(await start.inputValue(), '10:45');
      assert.deepEqual(await cut('[data-testid=manual-entry] .zr-time'), []);
      await shot(page, `main-layout-manual-${c.lang}-${c.theme}`);
      await page.getByRole('button', { name: c.lang === 'en' ? 'Cancel' : 'Abbrechen', exact: true }).click();
      await sheet.waitFor({ state: 'detached' });

      await page.getByRole('button', { name: c.lang === 'en' ? 'Entries' : 'Einträge' }).first().click();
      const rows = page.locator('main input[type=checkbox]');
      await rows.first().waitFor();
      assert.deepEqual(await cut('.status .text'), []);
      await page.locator('[data-chip=all]').click();
      await until(page, () => document.querySelectorAll('main input[type=checkbox]').length > 2);
      await rows.nth(1).check();
      const boxes = await page.evaluate(() =>
        [...document.querySelectorAll('main input[type=checkbox]')].slice(0, 2).map((b) => ({ look: getComputedStyle(b).appearance, fill: getComputedStyle(b).backgroundColor })),
      );
      assert.deepEqual(boxes.map((b) => b.look), ['none', 'none']);
      assert.notEqual(boxes[0].fill, 'rgb(255, 255, 255)');
      await shot(page, `main-layout-entries-${c.lang}-${c.theme}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('every font face loads from the page origin', async () => {
    const { page, context } = await main('lang=en');
    const faces = await page.evaluate(async () => {
      await Promise.all([...document.fonts].map((f) => f.load().catch(() => f)));
      return [...document.fonts].map((f) => `${f.family} ${f.weight} ${f.status}`);
    });
    assert.equal(faces.length, 8);
    for (const face of faces) assert.match(face, /loaded$/);
    await context.close();
  });

  test('tokens: dark without the attribute or with "dark", light only for "light"', async () => {
    const { page, context } = await main();
    const read = (theme) =>
      page.evaluate((t) => {
        const root = document.documentElement;
        if (t === null) root.removeAttribute('data-theme');
        else root.dataset.theme = t;
        const probe = document.createElement('div');
        document.body.append(probe);
        const colour = (v) => {
          probe.style.color = `var(${v})`;
          return getComputedStyle(probe).color;
        };
        const out = {
          accent: colour('--zr-accent'), goldText: colour('--gold-text'), goldRing: colour('--gold-ring'),
          vux: colour('--zr-prov-vux'), lyng: colour('--lyng'), warn: colour('--zr-warn'), text: colour('--zr-text'),
          scheme: getComputedStyle(root).colorScheme,
        };
        probe.remove();
        return out;
      }, theme);
    const dark = { accent: 'rgb(233, 185, 73)', goldText: 'rgb(233, 185, 73)', goldRing: 'rgb(233, 185, 73)', vux: 'rgb(180, 122, 219)', lyng: 'rgb(180, 122, 219)', warn: 'rgb(240, 237, 226)', text: 'rgb(240, 237, 226)', scheme: 'dark' };
    assert.deepEqual(await read(null), dark);
    assert.deepEqual(await read('dark'), dark);
    assert.deepEqual(await read('other'), dark);
    assert.deepEqual(await read('light'), { accent: 'rgb(233, 185, 73)', goldText: 'rgb(118, 86, 7)', goldRing: 'rgb(163, 118, 26)', vux: 'rgb(157, 91, 201)', lyng: 'rgb(180, 122, 219)', warn: 'rgb(26, 25, 23)', text: 'rgb(26, 25, 23)', scheme: 'light' });
    await context.close();
  });

  test('reduced motion: no kit animations, no mark pulse', async () => {
    for (const motion of ['reduce', 'no-preference']) {
      const { page, context } = await main();
      await page.emulateMedia({ reducedMotion: motion });
      const seen = await page.evaluate(() => {
        const el = document.createElement('div');
        el.className = 'animate-zr-sheet';
        const pulse = document.createElementNS('http://www.w3.org/2000/svg', 'circle');
        pulse.setAttribute('class', 'zr-mark-pulse');
        const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
        svg.append(pulse);
        document.body.append(el, svg);
        return [getComputedStyle(el).animationName, getComputedStyle(pulse).display];
      });
      assert.deepEqual(seen, motion === 'reduce' ? ['none', 'none'] : ['zr-sheet', 'inline']);
      await context.close();
    }
  });

  test('the start-up error screen when the first snapshot fails', async () => {
    const { page, context } = await openPage(browser, server.origin, 'window=main&fail=snapshot');
    await page.getByTestId('startup-error').waitFor();
    assert.match(await page.getByTestId('startup-error').textContent(), /database is locked/);
    await shot(page, 'startup-error-en');
    await context.close();
  });

  test('a plain-text right click shows no context menu; inside a field it does', async () => {
    const { page, context } = await main();
    const prevented = await page.evaluate(() => {
      const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.querySelector('h1').dispatchEvent(ev);
      const inField = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.querySelector('[data-testid=start-text]').dispatchEvent(inField);
      return [ev.defaultPrevented, inField.defaultPrevented];
    });
    assert.deepEqual(prevented, [true, false]);
    await context.close();
  });
});

describe('inside the shell', () => {
  test('with the shell marker the page uses it, never the demo module, and handlers get the payload', async () => {
    const probe = await main();
    const snapshot = await probe.page.evaluate(() => window.__tavoMock.snapshot());
    await probe.context.close();

    const context = await browser.newContext({ locale: 'en-US', timezoneId: 'Europe/Berlin' });
    const page = await context.newPage();
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    // The same page API as the shell's user script: events arrive as {event, payload}.
    await page.addInitScript((snap) => {
      const listeners = {};
      const invoked = [];
      window.__shellTest = {
        invoked,
        deliver: (event, payload) => (listeners[event] || []).forEach((fn) => fn({ event, payload })),
      };
      Object.defineProperty(window, '__tavoShell', {
        value: Object.freeze({
          label: 'main',
          invoke: (cmd, args) => {
            invoked.push(cmd);
            if (cmd === 'get_snapshot') return Promise.resolve(snap);
            if (cmd === 'get_catalog') return Promise.resolve({ clients: [], projects: [] });
            if (cmd === 'plugin:event|listen') return Promise.resolve(null);
            return Promise.reject('not granted: ' + cmd);
          },
          listen: (event, fn) => {
            (listeners[event] = listeners[event] || []).push(fn);
            return Promise.resolve(() => undefined);
          },
        }),
      });
    }, snapshot);
    await page.goto(`${server.origin}/index.html`);
    await page.getByRole('heading', { level: 1, name: 'Today' }).waitFor();
    await page.evaluate((snap) => window.__shellTest.deliver('tavo://snapshot', { ...snap, revision: snap.revision + 1, settings: { ...snap.settings, language: 'de' } }), snapshot);
    await page.getByRole('heading', { level: 1, name: 'Heute' }).waitFor();
    // A late snapshot is dropped.
    await page.evaluate((snap) => window.__shellTest.deliver('tavo://snapshot', { ...snap, revision: 0 }), snapshot);
    await page.getByRole('heading', { level: 1, name: 'Heute' }).waitFor();
    assert.deepEqual(await page.evaluate(() => [typeof window.__tavoMock, typeof window.__tavoDemo]), ['undefined', 'undefined']);
    assert.equal(requests.some((u) => /\/assets\/index-[^/]*\.js$/.test(u) === false && /recorder|demo|mock/.test(u)), false);
    await context.close();
  });
});

describe('journeys', () => {
  test('start, switch with the replace-or-parallel question, and stop timers', async () => {
    const { page, context } = await main('timers=0');
    await pickProject(page, page.getByTestId('start-project'), /Website Relaunch/);
    await page.getByTestId('start-text').fill('Hero section');
    await page.getByTestId('start-text').press('Enter');
    await page.getByTestId('running').waitFor();
    assert.match(await page.getByTestId('running').textContent(), /Hero section/);
    assert.equal(await page.getByTestId('start-text').inputValue(), '');

    await pickProject(page, page.getByTestId('start-project'), /Mobile App/);
    await page.getByTestId('start-button').click();
    const dialog = page.getByRole('alertdialog');
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /1 timer is already running/);
    await shot(page, 'main-start-question');
    await dialog.getByRole('button', { name: 'Start in parallel' }).click();
    await page.getByText('Running · 2').waitFor();
    const starts = await calls(page, 'start_timer');
    assert.deepEqual(starts.map((c) => c.args.request.mode), ['replace', 'parallel']);

    await page.getByTestId('start-button').click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Stop and switch' }).click();
    await page.getByText('Running', { exact: true }).waitFor();
    await page.clock.runFor(65_000);
    await shot(page, 'main-running');
    await page.getByRole('button', { name: /^Stop / }).first().click();
    await page.getByTestId('running').waitFor({ state: 'detached' });
    await context.close();
  });

  test('on another page the sidebar lists the timers; ArrowUp selects the last, Ctrl+Shift+S stops it', async () => {
    const { page, context } = await main('timers=0&updates=inApp&update=0.20.0');
    // The demo offers the update once a check has found it.
    await page.evaluate(() => {
      window.__tavoDemo.world.update.available = '0.20.0';
      window.__tavoDemo.publish(false);
    });
    await page.locator('[data-banner=update]').waitFor();
    const names = [/Website Relaunch/, /Mobile App/, /Maintenance/];
    for (const [i, name] of names.entries()) {
      await pickProject(page, page.getByTestId('start-project'), name);
      await page.getByTestId('start-text').press('Shift+Enter');
      await until(page, (n) => window.__tavoDemo.calls.filter((c) => c.command === 'start_timer').length === n, i + 1);
    }
    await page.getByText('Running · 3').waitFor();
    await page.keyboard.press('Control+2');
    await page.getByRole('heading', { level: 1, name: 'Entries' }).waitFor();
    const head = page.getByRole('button', { name: /3 running/ });
    // The timer card stays inside the sidebar, its long title cut instead of running past it.
    const inside = () =>
      page.evaluate(() => document.querySelector('.timer-card').getBoundingClientRect().right <= document.querySelector('nav[data-collapsed]').getBoundingClientRect().right);
    assert.equal(await inside(), true);
    await head.click();
    await page.locator('.timer-list li').first().getByRole('button').first().focus();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await shot(page, 'main-sidebar-timers');
    const ids = await page.evaluate(() => window.__tavoMock.snapshot().timers.map((t) => t.entryId));
    assert.equal(ids.length, 3);
    await page.keyboard.press('Control+Shift+S');
    await until(page, () => window.__tavoDemo.calls.some((c) => c.command === 'stop_timer'));
    const stopped = (await calls(page, 'stop_timer'))[0].args.entryId;
    // From the first row, ArrowUp wraps to the last and once more to the one before it.
    assert.equal(stopped, ids[1]);
    await context.close();
  });

  test('Ctrl+\\ collapses the sidebar and keeps it in local storage', async () => {
    const { page, context } = await main();
    await page.keyboard.press('Control+Backslash');
    await page.locator('nav[data-collapsed=true]').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('tavo.sidebarCollapsed')), '1');
    await sidebarWidthWithin(page, 0, 64.01);
    await shot(page, 'main-sidebar-collapsed');
    await page.reload();
    await page.locator('nav[data-collapsed=true]').waitFor();
    await context.close();
  });

  test('a collapsed sidebar floats open while the pointer rests on it, over the page', async () => {
    const { page, context } = await main('timers=0');
    const sidebar = page.locator('nav[data-collapsed]');
    const widthIs = (min, max) => sidebarWidthWithin(page, min, max);
    await page.keyboard.press('Control+Backslash');
    await widthIs(0, 64.01);
    const content = page.getByRole('main');
    const before = await content.boundingBox();
    const inside = [32, 300];

    // Passing over it does nothing.
    await page.mouse.move(...inside);
    await page.clock.runFor(100);
    await page.mouse.move(600, 300);
    await page.clock.runFor(500);
    assert.equal(await sidebar.getAttribute('data-collapsed'), 'true');

    // Resting on it opens it with its labels; the page stays where it was.
    await page.mouse.move(...inside);
    await page.clock.runFor(200);
    await page.locator('nav[data-collapsed=false][data-hover-open]').waitFor();
    await widthIs(200, 10_000);
    assert.match(await sidebar.getByRole('button', { name: /Entries/ }).textContent(), /Entries/);
    assert.deepEqual(await content.boundingBox(), before);
    // The toggle still offers to expand for good; the stored choice is unchanged.
    assert.equal(await sidebar.getByRole('button', { name: 'Expand sidebar' }).count(), 1);
    assert.equal(await page.evaluate(() => localStorage.getItem('tavo.sidebarCollapsed')), '1');
    await shot(page, 'main-sidebar-hover-open');

    // An item is reachable while open; leaving shuts it again.
    await sidebar.getByRole('button', { name: /Reports/ }).click();
    await page.getByRole('heading', { level: 1, name: 'Reports' }).waitFor();
    await page.mouse.move(900, 400);
    await page.locator('nav[data-collapsed=true]').waitFor();
    assert.equal(await page.locator('nav[data-hover-open]').count(), 0);
    await widthIs(0, 64.01);

    // Expanding for good from the floating state pins it open.
    await page.mouse.move(...inside);
    await page.clock.runFor(200);
    await page.locator('nav[data-hover-open]').waitFor();
    await sidebar.getByRole('button', { name: 'Expand sidebar' }).click();
    await page.mouse.move(900, 400);
    await page.clock.runFor(1000);
    assert.equal(await sidebar.getAttribute('data-collapsed'), 'false');
    assert.equal(await page.locator('nav[data-hover-open]').count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('tavo.sidebarCollapsed')), '0');
    await widthIs(200, 10_000);
    assert.ok((await content.boundingBox()).x > before.x);
    await context.close();
  });

  test('the project picker: its groups in order and a search by client name', async () => {
    const { page, context } = await main('timers=0');
    await page.getByTestId('start-project').getByRole('button').first().click();
    const list = page.getByRole('listbox', { name: 'Search client or project' });
    await list.waitFor();
    const groups = await list.getByRole('group').evaluateAll((gs) =>
      gs.map((g) => [document.getElementById(g.getAttribute('aria-labelledby')).textContent, [...g.querySelectorAll('[role=option]')].map((o) => o.textContent.trim())]));
    const labels = groups.map(([label]) => label);
    // The snapshot's suggestion, then at most three recent projects not suggested, then the
    // other projects by client name; the archived client has none; each project once.
    assert.deepEqual(labels.slice(0, 2), ['Suggestions', 'Recent']);
    assert.match(groups[0][1][0], /^Nordlys AS · Mobile App/);
    assert.ok(groups[1][1].length <= 3);
    assert.ok(!groups[1][1].some((label) => label.startsWith('Nordlys AS · Mobile App')));
    // With the window's new-project form mounted, its action closes the list in a group of its own.
    assert.ok(!labels.includes('Actions') || labels.at(-1) === 'Actions');
    const clients = labels.slice(2).filter((l) => l !== 'Internal (not billable)' && l !== 'Actions');
    assert.deepEqual(clients, [...clients].sort((a, b) => a.localeCompare(b, 'de')));
    assert.ok(!labels.includes('Altkunde KG'));
    const every = groups.flatMap(([, options]) => options);
    for (const name of ['Website Relaunch', 'Mobile App', 'Maintenance & Support', 'AI Prototype', 'General'])
      assert.equal(every.filter((o) => o.includes(name)).length, 1, name);
    await shot(page, 'main-project-picker');
    // The client's name finds its projects.
    await page.keyboard.type('nordlys');
    await until(page, () => [...document.querySelectorAll('[role=listbox] [role=option]')].filter((o) => /Mobile App/.test(o.textContent)).length > 0);
    const shown = (await list.getByRole('option').allTextContents()).filter((t) => !/New project/.test(t));
    assert.ok(shown.length > 0 && shown.every((t) => /Mobile App/.test(t)), shown.join(' | '));
    await page.keyboard.press('Enter');
    await list.waitFor({ state: 'detached' });
    assert.match(await page.getByTestId('start-project').textContent(), /Nordlys AS · Mobile App/);
    await context.close();
  });

  test('add time by hand', async () => {
    const { page, context } = await main('timers=0');
    await page.getByRole('button', { name: '+ Add time' }).click();
    const sheet = page.getByTestId('manual-entry');
    await sheet.waitFor();
    await shot(page, 'main-manual-entry');
    await sheet.getByLabel('Description').fill('Client call');
    await pickProject(page, sheet.getByTestId('entry-project'), /Mobile App/);
    await page.getByRole('button', { name: 'Add', exact: true }).click();
    await page.getByText('Time added.').waitFor();
    const added = await calls(page, 'add_manual_entry');
    assert.equal(added.length, 1);
    assert.equal(added[0].args.input.startTime, '2026-03-05T12:35:00.000Z');
    assert.equal(added[0].args.input.endTime, '2026-03-05T13:35:00.000Z');
    await page.getByTestId('day-rows').getByText('Client call').waitFor();
    await context.close();
  });

  test('a cancelled or closed draft does not come back with the next "Add time"', async () => {
    const { page, context } = await main('timers=0');
    const sheet = page.getByTestId('manual-entry');
    await page.getByRole('button', { name: '+ Add time' }).click();
    for (const leave of ['Cancel', 'Close']) {
      await sheet.getByLabel('Description').click();
      await page.keyboard.type(`Left by ${leave}`);
      await page.getByRole('button', { name: leave, exact: true }).click();
      await page.getByRole('button', { name: '+ Add time' }).click();
      assert.equal(await sheet.getByLabel('Description').inputValue(), '', leave);
    }
    await sheet.getByLabel('Description').click();
    await page.keyboard.type('Client call');
    await pickProject(page, sheet.getByTestId('entry-project'), /Mobile App/);
    await page.getByRole('button', { name: 'Add', exact: true }).click();
    await page.getByText('Time added.').waitFor();
    const added = await calls(page, 'add_manual_entry');
    assert.equal(added.length, 1);
    assert.equal(added[0].args.input.description, 'Client call');
    await context.close();
  });

  test("the amount hint of a manual entry bills the client's rounded minutes", async () => {
    const { page, context } = await main('timers=0');
    await page.evaluate(() => {
      const client = window.__tavoDemo.world.clients.find((c) => c.name === 'Nordlys AS');
      Object.assign(client, { hourlyRate: 80, roundingIncrementMinutes: 15, roundingMode: 'up' });
      for (const p of window.__tavoDemo.world.projects) if (p.clientId === client.id) p.hourlyRate = 0;
      window.__tavoDemo.publish(true);
    });
    await page.getByRole('button', { name: '+ Add time' }).click();
    const sheet = page.getByTestId('manual-entry');
    await pickProject(page, sheet.getByTestId('entry-project'), /Mobile App/);
    await sheet.getByLabel('End', { exact: true }).fill('13:42');
    await sheet.getByLabel('End', { exact: true }).press('Enter');
    assert.equal(await sheet.getByTestId('entry-duration').textContent(), '0:07');
    await sheet.getByText('Goes on the next invoice · 0:15 × €80.00 = €20.00').waitFor();
    await context.close();
  });

  test('a rate typed into the shown "0,00" is the rate; a text that is no amount gets the error', async () => {
    const { page, context } = await main('page=kunden&lang=en&timers=0');
    await page.getByRole('button', { name: 'Client', exact: true }).click();
    const sheet = page.getByTestId('new-client');
    const rate = sheet.getByLabel('Hourly rate');
    assert.equal(await rate.inputValue(), '0,00');
    await rate.click();
    await page.keyboard.type('abc');
    await page.keyboard.press('Enter');
    await sheet.getByText('Type an amount such as 1.234,50').waitFor();
    assert.equal(await rate.inputValue(), 'abc');
    assert.equal(await rate.getAttribute('aria-invalid'), 'true');
    await sheet.getByRole('textbox').first().click();
    await rate.click();
    await page.keyboard.type('80');
    await sheet.getByRole('textbox').first().click();
    assert.equal(await rate.inputValue(), '80,00');
    assert.equal(await sheet.getByText('Type an amount such as 1.234,50').count(), 0);
    await page.keyboard.type('Muster AG');
    await page.keyboard.press('Enter');
    await page.getByTestId('client-page').waitFor();
    const created = await calls(page, 'create_client');
    assert.equal(created.length, 1);
    assert.equal(created[0].args.input.hourlyRate, 80);
    await context.close();
  });

  test('drag over free time on the strip proposes rounded times', async () => {
    const { page, context } = await main('timers=0');
    const strip = page.locator('[data-testid=day-strip] svg');
    const box = await strip.boundingBox();
    const span = await page.evaluate(() => window.__tavoMock.snapshot().timeline.window);
    const start = Date.parse(span.start);
    const end = Date.parse(span.end);
    // 12:02 to 13:58 local is free on the demo's day.
    const x = (h) => box.x + (box.width * (Date.parse('2026-03-05T00:00:00+01:00') + h * 3_600_000 - start)) / (end - start);
    await page.mouse.move(x(12 + 2 / 60), box.y + 8);
    await page.mouse.down();
    await page.mouse.move(x(13), box.y + 8, { steps: 4 });
    await shot(page, 'main-strip-drag');
    await page.mouse.move(x(13 + 58 / 60), box.y + 8, { steps: 4 });
    await page.mouse.up();
    const proposals = await calls(page, 'prepare_backfill');
    assert.equal(proposals.length, 1);
    assert.equal(new Date(proposals[0].args.start).toISOString(), '2026-03-05T11:00:00.000Z');
    assert.equal(new Date(proposals[0].args.end).toISOString(), '2026-03-05T13:00:00.000Z');
    await page.getByTestId('manual-entry').waitFor();
    const proposed = (await calls(page, 'prepare_backfill'))[0].result.description;
    assert.ok(proposed);
    assert.equal(await page.getByTestId('manual-entry').getByLabel('Description').inputValue(), proposed);
    await context.close();
  });

  test('edit an entry with autosave', async () => {
    const { page, context } = await main('timers=0');
    await page.getByTestId('day-rows').getByText('Refactor sync queue').click();
    const editor = page.getByTestId('entry-editor');
    await editor.getByLabel('Description').waitFor();
    await editor.getByLabel('Description').fill('Refactor sync queue v2');
    await page.clock.runFor(599);
    assert.equal((await calls(page, 'update_entry')).length, 0);
    await page.clock.runFor(10);
    await page.getByTestId('save-state').filter({ hasText: 'Saved automatically' }).waitFor();
    const updates = await calls(page, 'update_entry');
    assert.equal(updates.length, 1);
    assert.equal(updates[0].args.input.description, 'Refactor sync queue v2');
    // 09:27 to 01:00 of the next day.
    await editor.getByLabel('End', { exact: true }).fill('1');
    await editor.getByLabel('End', { exact: true }).press('Enter');
    await editor.getByText('Ends the next day.').waitFor();
    assert.equal(await editor.getByTestId('entry-duration').textContent(), '15:33');
    await shot(page, 'main-entry-editor');
    await context.close();
  });

  test('an edit closed within 600 ms is still saved', async () => {
    const { page, context } = await main('timers=0');
    await page.getByTestId('day-rows').getByText('Refactor sync queue').click();
    const editor = page.getByTestId('entry-editor');
    await editor.getByLabel('Description').fill('Refactor sync queue, quick');
    await page.clock.runFor(100);
    await editor.getByRole('button', { name: 'Close' }).click();
    await editor.waitFor({ state: 'detached' });
    await until(page, () => window.__tavoDemo.calls.some((c) => c.command === 'update_entry'));
    assert.equal((await calls(page, 'update_entry'))[0].args.input.description, 'Refactor sync queue, quick');
    await context.close();
  });

  test('delete an entry and undo within 8 s; a second deletion runs after 8 s', async () => {
    const { page, context } = await main('timers=0');
    const rows = page.getByTestId('day-rows');
    const row = () => rows.getByText('Weekly sync', { exact: true });
    await row().click();
    await page.getByRole('button', { name: 'More actions' }).click();
    await page.getByRole('menuitem', { name: 'Delete entry' }).click();
    await page.getByText('Entry “Weekly sync” deleted').waitFor();
    await page.getByRole('button', { name: 'Undo' }).waitFor();
    assert.equal(await row().count(), 0);
    await shot(page, 'main-delete-undo');
    await page.keyboard.press('Control+z');
    await row().waitFor();
    await page.clock.runFor(9000);
    assert.equal((await calls(page, 'delete_entry')).length, 0);

    await row().click();
    await page.getByRole('button', { name: 'More actions' }).click();
    await page.getByRole('menuitem', { name: 'Delete entry' }).click();
    await page.clock.runFor(7900);
    assert.equal((await calls(page, 'delete_entry')).length, 0);
    await page.clock.runFor(200);
    await until(page, () => window.__tavoDemo.calls.some((c) => c.command === 'delete_entry'));
    assert.equal(await row().count(), 0);
    await context.close();
  });

  test('closing the window during the undo period carries the deletion out', async () => {
    const { page, context } = await main('timers=0');
    const id = await entryId(page, 'Weekly sync');
    const seen = [];
    page.on('console', (m) => m.text().startsWith('[demo] delete_entry') && seen.push(m.text()));
    await page.getByTestId('day-rows').getByText('Weekly sync', { exact: true }).click();
    await page.getByRole('button', { name: 'More actions' }).click();
    await page.getByRole('menuitem', { name: 'Delete entry' }).click();
    await page.getByText('Entry “Weekly sync” deleted').waitFor();
    assert.deepEqual(seen, []);
    await page.close({ runBeforeUnload: true });
    const deadline = Date.now() + 5000;
    while (seen.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.equal(seen.length, 1);
    assert.match(seen[0], new RegExp(`"entryId":"${id}"`));
    await context.close();
  });

  test('an invoiced entry stays locked with no delete until unlocked', async () => {
    const { page, context } = await main('timers=0');
    // The demo's invoiced entries lie months back; one of today's is invoiced for this test.
    await page.evaluate(() => {
      const e = window.__tavoDemo.world.entries.find((x) => x.description === 'Refactor sync queue');
      e.zgInvoiceRef = 'urn:zg:invoice:demo-2026-007';
      window.__tavoDemo.publish(true);
    });
    await page.getByTestId('day-rows').getByText('Refactor sync queue').click();
    await page.getByTestId('invoiced-notice').waitFor();
    assert.match(await page.getByTestId('invoiced-notice').textContent(), /RE-2026-007/);
    await page.getByRole('button', { name: 'More actions' }).click();
    assert.equal(await page.getByRole('menuitem', { name: 'Delete entry' }).isDisabled(), true);
    await page.keyboard.press('Escape');
    await shot(page, 'main-entry-invoiced');
    await page.getByRole('button', { name: 'Edit anyway…' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Unlock' }).click();
    await page.getByTestId('entry-editor').getByLabel('Description').fill('Refactor sync queue, fixed');
    await page.clock.runFor(650);
    await until(page, () => window.__tavoDemo.calls.some((c) => c.command === 'update_entry'));
    const [update] = await calls(page, 'update_entry');
    assert.equal(update.args.input.unlockInvoiced, true);
    await context.close();
  });

  test('a page never polls: an idle minute sends no command', async () => {
    const { page, context } = await main();
    await page.getByTestId('day-rows').waitFor();
    const before = (await calls(page)).length;
    await page.clock.runFor(60_000);
    assert.equal((await calls(page)).length, before);
    await context.close();
  });
});
