// The panel, mini timer and nudge pages in Chromium on the demo module: the panel's protocol
// with the native side (ready, heights, holds, modal count, touch throttle, Escape at the root),
// its main view, onboarding, overlays and alerts; the mini timer's pointer phases and the nudge
// card's countdown. German and English, screenshots kept.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEXTS, calls, launch, openPage, serve, shot, until, waitCalls } from './harness.mjs';

const PANEL = { width: 380, height: 720 };
let server;
let browser;

before(async () => {
  server = await serve(process.env.TAVO_DEMO_PAGES_DIST);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const t = (lang, key, ...args) => {
  let i = 0;
  return (TEXTS[lang][key] ?? key).replace(/%(\d+\$)?(?:lld|@|d)/g, (_m, pos) => String(pos ? args[Number.parseInt(pos, 10) - 1] : args[i++]));
};
const names = async (page) => (await calls(page)).map((c) => c.command);
const count = async (page, command) => (await calls(page, command)).length;

async function panel(query, options = {}) {
  const opened = await openPage(browser, server.origin, `window=panel&${query}`, { ...PANEL, ...options });
  await opened.page.getByTestId('panel').waitFor({ timeout: 10_000 });
  return opened;
}

describe('panel window', () => {
  for (const lang of ['en', 'de']) {
    test(`protocol and main view (${lang})`, async () => {
      const { page, context, errors } = await panel(`lang=${lang}&timers=1`, { colorScheme: lang === 'de' ? 'light' : 'dark' });
      await page.getByTestId('panel-main').waitFor();
      await waitCalls(page, 'panel_report_height', 1);
      const order = (await names(page)).filter((c) => c.startsWith('panel_') || c === 'main_set_dirty');
      assert.equal(order[0], 'panel_ready', 'panel_ready goes first');
      const heights = (await calls(page, 'panel_report_height')).map((c) => c.args.height);
      for (const h of heights) assert.ok(h >= 480 && h <= 720 && Number.isInteger(h), `height ${h}`);
      assert.equal(new Set(heights).size, heights.length, 'a height is reported only when it changes');
      await page.getByTestId('panel-running').waitFor();
      await page.getByTestId('panel-clients').waitFor();
      await shot(page, `panel-main-${lang}`);

      // Touches: the first goes out at once, more within 10 s do not.
      const before = await count(page, 'panel_touch');
      await page.getByTestId('panel-today').click();
      await page.getByTestId('panel-today').click();
      await page.keyboard.press('Shift');
      await waitCalls(page, 'panel_touch', before + 1);
      await page.clock.runFor(9_000);
      await page.getByTestId('panel-today').click();
      assert.equal(await count(page, 'panel_touch'), before + 1);
      await page.clock.runFor(1_100);
      await page.getByTestId('panel-today').click();
      await waitCalls(page, 'panel_touch', before + 2);

      // Text composition holds the panel.
      await page.evaluate(() => {
        const input = document.querySelector('[data-testid=panel-start-text]');
        input.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
        input.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true }));
      });
      await waitCalls(page, 'panel_set_hold', 2);
      assert.deepEqual((await calls(page, 'panel_set_hold')).map((c) => [c.args.reason, c.args.active]), [['ime', true], ['ime', false]]);

      // Stop the running timer, then start one from the quick start.
      const stop = page.getByTestId('panel-running').getByRole('button', { name: new RegExp(t(lang, 'main.timer.stop', '').trim()) });
      await stop.click();
      await waitCalls(page, 'stop_timer', 1);
      await page.getByTestId('panel-running').waitFor({ state: 'detached' });
      await page.getByTestId('panel-start-text').fill(lang === 'en' ? 'Sketches' : 'Skizzen');
      await page.getByTestId('panel-start-text').press('Enter');
      await waitCalls(page, 'start_timer', 1);
      const started = (await calls(page, 'start_timer'))[0].args.request;
      assert.equal(started.mode, 'replace');
      assert.equal(started.source, 'panel');
      assert.equal(started.description, lang === 'en' ? 'Sketches' : 'Skizzen');
      assert.ok(started.projectId);
      await page.getByTestId('panel-running').waitFor();
      await shot(page, `panel-started-${lang}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('the footer month picker sends the chosen month', async () => {
    const { page, context, errors } = await panel('lang=en&timers=0');
    await page.getByTestId('panel-clients').waitFor();
    await page.getByRole('button', { name: 'Previous period' }).click();
    await waitCalls(page, 'panel_set_period', 1);
    await page.getByText('Clients · February').waitFor();
    await page.getByRole('button', { name: 'Next period' }).click();
    await waitCalls(page, 'panel_set_period', 2);
    assert.deepEqual((await calls(page, 'panel_set_period')).map((c) => c.args), [
      { period: 'custom', customStart: '2026-02-01', customEnd: '2026-02-28' },
      { period: 'thisMonth', customStart: null, customEnd: null },
    ]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const lang of ['en', 'de']) {
    test(`nothing to track yet (${lang})`, async () => {
      const { page, context, errors } = await panel(`lang=${lang}&empty=1&timers=0`);
      await page.getByTestId('panel-empty').waitFor();
      await shot(page, `panel-empty-${lang}`);
      await page.getByRole('button', { name: t(lang, 'panel.empty.addClient') }).click();
      await waitCalls(page, 'onboarding_reopen_setup', 1);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('window mode: a title bar that closes the panel, 28 px more height', async () => {
    const { page, context, errors } = await panel('lang=en&mode=window&timers=0');
    await page.getByTestId('panel-main').waitFor();
    await waitCalls(page, 'panel_report_height', 1);
    const heights = (await calls(page, 'panel_report_height')).map((c) => c.args.height);
    assert.ok(heights.every((h) => h >= 508 && h <= 748), JSON.stringify(heights));
    await shot(page, 'panel-window-mode-en');
    await page.locator('.titlebar').getByRole('button', { name: 'Close' }).click();
    await waitCalls(page, 'panel_hide', 1);
    assert.equal((await calls(page, 'panel_hide'))[0].args.reason, 'close');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('Ctrl+K opens the palette only without a layer; Ctrl+N adds time', async () => {
    const { page, context, errors } = await panel('lang=en&timers=0');
    await page.getByTestId('panel-main').waitFor();
    await page.keyboard.press('Control+Shift+K');
    await page.keyboard.press('Control+K');
    await waitCalls(page, 'open_main_window', 1);
    assert.deepEqual((await calls(page, 'open_main_window')).map((c) => c.args), [{ page: null, section: 'palette' }]);
    await page.keyboard.press('Control+N');
    await page.getByTestId('manual-entry').waitFor();
    await page.keyboard.press('Control+K');
    await page.clock.runFor(100);
    assert.equal(await count(page, 'open_main_window'), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the meetings overlay opens nothing without meetings', async () => {
    const { page, context, errors } = await panel('lang=en&timers=0&suite=none');
    await page.getByTestId('panel-main').waitFor();
    await page.evaluate(() => {
      window.__tavoDouble.world.entries = window.__tavoDouble.world.entries.filter((e) => e.projectId);
      window.__tavoDouble.publish();
      window.__tavoMock.overlay('assignMeetings', '');
    });
    await page.clock.runFor(100);
    assert.equal(await page.getByTestId('meetings-flow').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('Escape goes to the native side only with no layer open', async () => {
    const { page, context, errors } = await panel('lang=en&timers=0');
    await page.getByTestId('panel-main').waitFor();
    await page.getByRole('button', { name: 'Add time' }).click();
    await page.getByTestId('manual-entry').waitFor();
    await waitCalls(page, 'main_set_dirty', 2);
    assert.deepEqual((await calls(page, 'main_set_dirty')).map((c) => c.args.dirty), [false, true]);
    await page.keyboard.press('Escape');
    await page.getByTestId('manual-entry').waitFor({ state: 'detached' });
    assert.equal(await count(page, 'panel_esc_root'), 0);
    await page.keyboard.press('Escape');
    await waitCalls(page, 'panel_esc_root', 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const lang of ['en', 'de']) {
    test(`a new project without a client: the client first, then back to the project form (${lang})`, async () => {
      const { page, context, errors } = await panel(`lang=${lang}&empty=1&timers=0`);
      await page.getByTestId('panel-main').waitFor();
      await page.keyboard.press('Control+N');
      const entry = page.getByTestId('manual-entry');
      await entry.getByLabel(t(lang, 'entry.description.title')).fill(lang === 'en' ? 'Kick-off' : 'Auftakt');
      await entry.getByTestId('entry-project').getByRole('button').first().click();
      await page.getByRole('option', { name: t(lang, 'main.picker.newProject') }).click();
      const project = page.getByTestId('new-project');
      await project.getByText(t(lang, 'main.kunden.new.noClient')).waitFor();
      await project.getByRole('button', { name: t(lang, 'main.kunden.new.clientFirst') }).click();
      const client = page.getByTestId('new-client');
      await client.getByRole('textbox').first().fill('Muster AG');
      await client.getByRole('textbox').first().press('Enter');

      // The project form comes back with the new client chosen.
      await waitCalls(page, 'create_client', 1);
      const clientSelect = project.getByLabel(t(lang, 'main.kunden.field.client'), { exact: true });
      await until(page, () => /Muster AG/.test(document.querySelector('[data-testid=new-project] .zr-select')?.textContent ?? ''));
      assert.equal((await clientSelect.textContent()).trim(), 'Muster AG');
      const clientId = await page.evaluate(() => window.__tavoDouble.world.clients.find((c) => c.name === 'Muster AG').id);
      await project.getByRole('textbox').first().fill('Website');
      await shot(page, `panel-new-project-after-client-${lang}`);
      await project.getByRole('textbox').first().press('Enter');

      // The created project goes into the waiting manual entry, whose draft is kept.
      await waitCalls(page, 'create_project', 1);
      assert.equal((await calls(page, 'create_project'))[0].args.input.clientId, clientId);
      await entry.waitFor();
      await until(page, () => /Muster AG · Website/.test(document.querySelector('[data-testid=entry-project]')?.textContent ?? ''));
      assert.equal(await entry.getByLabel(t(lang, 'entry.description.title')).inputValue(), lang === 'en' ? 'Kick-off' : 'Auftakt');
      assert.equal(await page.getByTestId('new-client').count(), 0);
      await shot(page, `panel-new-project-taken-${lang}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a recovery question is wrapped in the modal count; a hide leaves it unanswered and asks it again', async () => {
    const { page, context, errors } = await panel('lang=en&timers=0');
    await page.getByTestId('panel-main').waitFor();
    const alert = { kind: 'recovery', titleKey: 'menu.recovery.title', messageKey: 'menu.recovery.message', args: ['09:12'], promptId: 'r1' };
    await page.evaluate((a) => window.__tavoDouble.emit('tavo://alert', a), alert);
    const dialog = page.getByRole('alertdialog');
    await dialog.waitFor();
    assert.deepEqual((await calls(page, 'panel_set_modal')).map((c) => c.args.delta), [1]);
    await shot(page, 'panel-recovery-en');
    await page.evaluate(() => window.__tavoMock.hidePanel());
    await dialog.waitFor({ state: 'detached' });
    await waitCalls(page, 'panel_set_modal', 2);
    assert.equal(await count(page, 'resolve_recovery'), 0, 'a hide is not an answer');
    await page.evaluate(() => window.__tavoMock.showPanel());
    await dialog.waitFor();
    await waitCalls(page, 'panel_set_modal', 3);
    await dialog.getByRole('button', { name: 'Discard' }).click();
    await waitCalls(page, 'resolve_recovery', 1);
    assert.deepEqual((await calls(page, 'resolve_recovery'))[0].args, { promptId: 'r1', choice: 'discard' });
    await waitCalls(page, 'panel_set_modal', 4);
    assert.deepEqual((await calls(page, 'panel_set_modal')).map((c) => c.args.delta), [1, -1, 1, -1]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('an overlay asked over an open sheet waits or replaces it, never throws', async () => {
    const { page, context, errors } = await panel('lang=en&timers=1&nudge=forgotToStart');
    await page.getByTestId('panel-main').waitFor();
    const entryId = await page.evaluate(() => window.__tavoDouble.world.entries.find((e) => e.isRunning).id);
    await page.evaluate((id) => window.__tavoMock.overlay('editEntry', id), entryId);
    await page.locator('.entry-cover .sheet').waitFor();
    await page.evaluate(() => window.__tavoMock.overlay('nudgeCard', ''));
    await page.getByTestId('panel-nudge').waitFor();
    assert.equal(await page.locator('.entry-cover .sheet').count(), 0);
    await shot(page, 'panel-nudge-card-en');
    await page.evaluate(() => window.__tavoMock.overlay('manualEntry', ''));
    await page.getByTestId('manual-entry').waitFor();
    await page.getByTestId('manual-entry').getByRole('textbox').first().fill('Unsaved');
    await page.evaluate((id) => window.__tavoMock.overlay('editEntry', id), entryId);
    await page.clock.runFor(100);
    assert.equal(await page.locator('.entry-cover .sheet').count(), 0, 'waits behind the form with input');
    await page.keyboard.press('Escape');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('panel meetings flow', () => {
  for (const lang of ['en', 'de']) {
    test(`a failure shows its own text; ignoring moves on to the end (${lang})`, async () => {
      const { page, context, errors } = await panel(`lang=${lang}&timers=0`);
      await page.getByTestId('panel-pelu').click();
      const flow = page.getByTestId('meetings-flow');
      await flow.waitFor();
      await shot(page, `panel-meetings-${lang}`);
      await page.evaluate(() => window.__tavoDouble.refuse('set_entry_ignored', 'database is locked'));
      await page.getByRole('button', { name: t(lang, 'main.meetings.ignore') }).click();
      await page.getByTestId('meetings-error').waitFor();
      assert.equal(await page.getByTestId('meetings-error').textContent(), `${t(lang, 'common.error')} — database is locked`);
      await page.evaluate(() => window.__tavoDouble.allow('set_entry_ignored'));
      await page.getByRole('button', { name: t(lang, 'main.meetings.ignore') }).click();
      await page.getByText(t(lang, 'meetings.flow.done.body.none')).waitFor();
      await page.getByRole('button', { name: t(lang, 'meetings.flow.done.close'), exact: true }).and(page.locator('[data-variant=primary]')).click();
      await flow.waitFor({ state: 'detached' });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('panel onboarding', () => {
  for (const lang of ['en', 'de']) {
    test(`welcome, set-up and finish (${lang})`, async () => {
      const { page, context, errors } = await panel(`lang=${lang}&onboarding=1&empty=1&timers=0`);
      await page.getByTestId('onboarding').waitFor();
      await waitCalls(page, 'panel_report_height', 1);
      assert.equal((await calls(page, 'panel_report_height')).at(-1).args.height, 540);
      await shot(page, `panel-onboarding-welcome-${lang}`);
      await page.getByRole('button', { name: t(lang, 'main.first.client.action') }).click();
      await waitCalls(page, 'onboarding_set_phase', 1);
      assert.equal((await calls(page, 'onboarding_set_phase'))[0].args.phase, 'setup');
      await page.locator('[data-view-name=setup]').waitFor();
      const primary = page.getByTestId('onboarding-primary');
      assert.equal(await primary.isDisabled(), true);
      await page.keyboard.type('Nordwind');
      await page.keyboard.press('Enter');
      await page.getByText(t(lang, 'onboarding.setup.project.title2', 'Nordwind')).waitFor();
      await shot(page, `panel-onboarding-project-${lang}`);
      await page.keyboard.type('Website');
      await page.keyboard.press('Enter');
      await waitCalls(page, 'onboarding_complete_setup', 1);
      const input = (await calls(page, 'onboarding_complete_setup'))[0].args.input;
      assert.deepEqual(input, { clientName: 'Nordwind', hourlyRateText: '', projectName: 'Website', clientId: null, projectId: null });
      await page.getByTestId('onboarding-finish').waitFor();
      await waitCalls(page, 'start_timer', 1);
      await shot(page, `panel-onboarding-finish-${lang}`);
      await page.getByRole('button', { name: t(lang, 'onboarding.finish.done') }).click();
      await page.getByTestId('onboarding-finish').waitFor({ state: 'detached' });
      await page.getByTestId('panel-main').waitFor();
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('panel onboarding failure', () => {
  test('a failed set-up comes back with the form as typed and the error', async () => {
    const { page, context, errors } = await panel('lang=en&onboarding=1&empty=1&timers=0');
    await page.getByTestId('onboarding').waitFor();
    await page.evaluate(() => window.__tavoDouble.refuse('onboarding_complete_setup', 'database is locked'));
    await page.getByRole('button', { name: 'Add client' }).click();
    await page.locator('[data-view-name=setup]').waitFor();
    await page.keyboard.type('Nordwind');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Website');
    await page.getByTestId('onboarding-primary').click();
    await page.getByTestId('onboarding-error').waitFor();
    assert.match(await page.getByTestId('onboarding-error').textContent(), /database is locked/);
    assert.equal(await page.getByRole('textbox', { name: 'Project name' }).inputValue(), 'Website');
    assert.equal(await page.getByTestId('onboarding-finish').count(), 0);
    await shot(page, 'panel-onboarding-error-en');
    await page.evaluate(() => window.__tavoDouble.allow('onboarding_complete_setup'));
    await page.getByRole('button', { name: 'Retry' }).click();
    await page.getByTestId('onboarding-finish').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('mini timer', () => {
  async function mini(query) {
    const opened = await openPage(browser, server.origin, `window=mini&${query}`, { width: 340, height: 520 });
    await opened.page.getByTestId('mini-bar').waitFor({ timeout: 10_000 });
    return opened;
  }

  test('pointer phases: a click and a drag', async () => {
    const { page, context, errors } = await mini('lang=en&timers=1');
    const box = await page.getByTestId('mini-bar').boundingBox();
    const x = box.x + 40;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y);
    await page.mouse.up();
    await waitCalls(page, 'mini_timer_pointer', 2);
    assert.deepEqual((await calls(page, 'mini_timer_pointer')).map((c) => c.args.phase), ['down', 'up']);
    await shot(page, 'mini-running-en');

    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) {
      await page.mouse.move(x + i * 6, y + i * 2);
      await page.clock.runFor(20);
    }
    await page.mouse.up();
    await until(page, () => window.__tavoDouble.calls.some((c) => c.command === 'mini_timer_pointer' && c.args.phase === 'dragEnd'));
    const drag = (await calls(page, 'mini_timer_pointer')).slice(2);
    assert.equal(drag[0].args.phase, 'down');
    assert.equal(drag[1].args.phase, 'dragStart');
    assert.equal(drag.at(-1).args.phase, 'dragEnd');
    const moves = drag.filter((c) => c.args.phase === 'dragMove');
    assert.ok(moves.length >= 1);
    assert.deepEqual(moves.reduce((a, c) => [a[0] + c.args.dx, a[1] + c.args.dy], [0, 0]), [30, 10]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const lang of ['en', 'de']) {
    test(`multi view with its list (${lang})`, async () => {
      const { page, context, errors } = await mini(`lang=${lang}&timers=3`);
      await page.getByTestId('mini-mark').waitFor();
      await page.getByRole('button', { name: t(lang, 'miniTimer.list.toggle') }).click();
      await page.getByTestId('mini-list').waitFor();
      await shot(page, `mini-list-${lang}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('nudge window', () => {
  for (const lang of ['en', 'de']) {
    test(`countdown acts timeout, hover holds it (${lang})`, async () => {
      const { page, context, errors } = await openPage(browser, server.origin, `window=nudge&lang=${lang}&nudge=forgotToStart`, { width: 360, height: 200 });
      // The demo module loads with the page's first call; the card comes after it.
      await page.getByTestId('nudge-card').waitFor();
      await waitCalls(page, 'nudge_ready', 1);
      await page.clock.runFor(100);
      await waitCalls(page, 'nudge_report_height', 1);
      const nudgeId = await page.evaluate(() => window.__tavoDouble.world.nudge.id);
      const report = (await calls(page, 'nudge_report_height'))[0].args;
      assert.equal(report.nudgeId, nudgeId);
      assert.ok(report.height > 0);
      await shot(page, `nudge-card-${lang}`);
      // Into the card from outside, with the card's place settled first.
      await page.clock.runFor(100);
      const box = await page.getByTestId('nudge-card').boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height + 40);
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 3 });
      await page.clock.runFor(16_000);
      assert.equal(await count(page, 'nudge_act'), 0, 'hovering holds the countdown');
      await page.mouse.move(350, 195);
      await page.mouse.move(0, 0);
      await page.clock.runFor(14_000);
      assert.equal(await count(page, 'nudge_act'), 0);
      await page.clock.runFor(1_100);
      await waitCalls(page, 'nudge_act', 1);
      assert.equal((await calls(page, 'nudge_act'))[0].args.action, 'timeout');
      await page.getByTestId('nudge-card').waitFor({ state: 'detached' });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
