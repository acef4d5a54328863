// The settings page of the main window on the demo module in Chromium: the frame and its
// search, every application pane in both languages, changes sent at once, refused changes
// showing the stored value again, and recording the toggle shortcut.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { KIT, TEXTS, calls, launch, openPage, serve, shot, until, waitCalls } from './harness.mjs';

const LANGS = ['en', 'de'];
const REFUSAL = 'settings.json is read-only';

describe('settings page', () => {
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

  async function settings(query = '', options = {}) {
    const opened = await openPage(browser, server.origin, `window=main&page=einstellungen&${query}`, options);
    await opened.page.locator('.pane').first().waitFor({ timeout: 10_000 });
    return opened;
  }

  const row = (page, id) => page.locator(`[data-setting="${id}"]`);
  const world = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.__tavoDouble.world.settings)));
  const count = async (page, command) => (await calls(page, command)).length;

  // An option by its place in the menu, or by its name. A menu closed before may still be
  // leaving (inert) while the pinned clock holds its animation.
  async function pick(page, id, index, name) {
    await row(page, id).getByRole('button').first().click();
    const menu = page.locator('[role="menu"]:not([inert])');
    const items = menu.getByRole('menuitemradio');
    await items.first().waitFor();
    // The menu places itself once it has its size; click after it stopped moving.
    let last = '';
    for (let same = 0; same < 2; ) {
      const box = JSON.stringify(await menu.boundingBox());
      same = box === last ? same + 1 : 0;
      last = box;
      if (same < 2) await new Promise((r) => setTimeout(r, 30));
    }
    await (name ? menu.getByRole('menuitemradio', { name, exact: true }) : items.nth(index)).click();
  }

  async function act(page, step) {
    if (step.kind === 'switch') await row(page, step.setting).getByRole('switch').click();
    else if (step.kind === 'radio') await row(page, step.setting).getByRole('radio').nth(step.index).click();
    else await pick(page, step.setting, step.index, step.name);
  }

  async function activePane(page) {
    return page.locator('.pane').getAttribute('data-pane');
  }

  describe('every pane renders', () => {
    for (const lang of LANGS) {
      for (const pane of ['general', 'tray', 'shortcuts', 'tracking', 'agents', 'suite', 'mcp', 'reset', 'help', 'about']) {
        test(`${pane} in ${lang}`, async () => {
          const { page, context, errors } = await settings(`lang=${lang}&pane=${pane}&mini=1`);
          assert.equal(await activePane(page), pane);
          assert.equal((await page.locator('.zr-settings-side [aria-current="page"]').textContent()).trim(), TEXTS[lang][`settings.pane.${pane}`]);
          await shot(page, `settings-${pane}-${lang}`);
          assert.deepEqual(errors, []);
          await context.close();
        });
      }
    }
  });

  test('banners of the settings page above the pane, light theme', async () => {
    const { page, context, errors } = await settings('lang=de&pane=general&errors=1&updates=inApp&update=2.0.0&os=macos&theme=light', { colorScheme: 'light' });
    await page.locator('.pane [data-banner]').first().waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    await shot(page, 'settings-banners-light-de');
    assert.deepEqual(errors, []);
    await context.close();
  });

  // Each control in order; later rows appear once earlier switches are on.
  const PANES = {
    general: {
      query: '',
      steps: [
        { setting: 'launch-at-login', kind: 'switch', member: 'launchAtLogin', value: true },
        { setting: 'appearance', kind: 'radio', index: 1, member: 'appearance', value: 'light' },
        { setting: 'language', kind: 'select', index: 0, member: 'language', value: '' },
      ],
    },
    tray: {
      query: 'mini=1',
      steps: [
        { setting: 'panel-mode', kind: 'select', index: 2, member: 'panelMode', value: 'window' },
        { setting: 'tray-label', kind: 'select', index: 1, member: 'trayLabel', value: 'timeOnly' },
        { setting: 'mini-timer-idle', kind: 'switch', member: 'miniTimer', field: 'hideWhenIdle', value: true },
        { setting: 'mini-timer', kind: 'switch', member: 'miniTimer', field: 'enabled', value: false },
      ],
    },
    tracking: {
      query: '',
      steps: [
        { setting: 'nudge', kind: 'switch', member: 'nudge', field: 'enabled', value: true },
        { setting: 'nudge-threshold', kind: 'select', index: 0, member: 'nudge', field: 'thresholdMinutes', value: 5 },
        { setting: 'nudge-work-start', kind: 'select', name: '09:00', member: 'nudge', field: 'workStartHour', value: 9 },
        { setting: 'nudge-work-end', kind: 'select', name: '18:00', member: 'nudge', field: 'workEndHour', value: 18 },
        { setting: 'nudge-work-hours', kind: 'switch', member: 'nudge', field: 'workHoursEnabled', value: false },
        { setting: 'nudge-end-of-day-hour', kind: 'select', name: '18:00', member: 'nudge', field: 'endOfDayHour', value: 18 },
        { setting: 'nudge-end-of-day', kind: 'switch', member: 'nudge', field: 'endOfDayEnabled', value: false },
        { setting: 'nudge-learn-apps', kind: 'switch', member: 'nudge', field: 'learnAppProjects', value: false },
        { setting: 'reminder', kind: 'switch', member: 'reminder', field: 'enabled', value: true },
        { setting: 'reminder-after', kind: 'select', index: 0, member: 'reminder', field: 'afterHours', value: 2 },
        { setting: 'idle', kind: 'switch', member: 'idle', field: 'detectionEnabled', value: true },
        { setting: 'idle-after', kind: 'select', index: 0, member: 'idle', field: 'timeoutMinutes', value: 5 },
        { setting: 'activity-titles', kind: 'switch', member: 'activityCaptureTitles', value: true },
        { setting: 'currency', kind: 'select', index: 1, member: 'billing', field: 'defaultCurrencyCode', value: 'USD' },
        { setting: 'rounding', kind: 'select', index: 3, member: 'billing', field: 'defaultRoundingIncrementMinutes', value: 10 },
        { setting: 'rounding-mode', kind: 'select', index: 0, member: 'billing', field: 'defaultRoundingMode', value: 'up' },
        { setting: 'activity-capture', kind: 'switch', member: 'activityCaptureEnabled', value: false },
      ],
    },
  };

  describe('each control sends its change at once', () => {
    for (const lang of LANGS) {
      for (const [pane, { query, steps }] of Object.entries(PANES)) {
        test(`${pane} in ${lang}`, async () => {
          const { page, context, errors } = await settings(`lang=${lang}&pane=${pane}&${query}`);
          for (const step of steps) {
            const before = await world(page);
            const sent = await count(page, 'update_settings');
            await act(page, step);
            await waitCalls(page, 'update_settings', sent + 1);
            const patch = (await calls(page, 'update_settings'))[sent].args.patch;
            const expected = step.field ? { [step.member]: { ...before[step.member], [step.field]: step.value } } : { [step.member]: step.value };
            assert.deepEqual(patch, expected, step.setting);
            if (step.kind === 'switch' && (await row(page, step.setting).count()) > 0) {
              await until(page, ([id, v]) => document.querySelector(`[data-setting="${id}"] [role=switch]`)?.getAttribute('aria-checked') === v, [step.setting, String(step.value)]).catch((e) => {
                throw new Error(`${step.setting}: ${e.message}`);
              });
            }
            if (step.kind === 'radio') {
              assert.equal(await row(page, step.setting).getByRole('radio').nth(step.index).getAttribute('aria-checked'), 'true');
            }
          }
          assert.equal(await page.locator('.zr-save').getAttribute('data-status'), 'saved');
          await shot(page, `settings-${pane}-changed-${lang}`);
          assert.deepEqual(errors, []);
          await context.close();
        });
      }
    }
  });

  describe('a refused change shows the stored value again', () => {
    for (const lang of LANGS) {
      test(`switch, radio and select in ${lang}`, async () => {
        const { page, context } = await settings(`lang=${lang}&pane=general`);
        await page.evaluate((text) => window.__tavoDouble.refuse('update_settings', text), REFUSAL);
        const toggle = row(page, 'launch-at-login').getByRole('switch');
        await toggle.click();
        await page.getByRole('status').filter({ hasText: `${TEXTS[lang]['common.error']} — ${REFUSAL}` }).waitFor();
        assert.equal(await toggle.getAttribute('aria-checked'), 'false');
        assert.equal(await page.locator('.zr-save').getAttribute('data-status'), 'error');
        assert.equal((await page.locator('.zr-save').textContent()).trim(), KIT[lang]['save.error']);
        await shot(page, `settings-refused-${lang}`);

        await row(page, 'appearance').getByRole('radio').nth(2).click();
        await waitCalls(page, 'update_settings', 2);
        assert.equal(await row(page, 'appearance').getByRole('radio').nth(0).getAttribute('aria-checked'), 'true');
        await pick(page, 'language', 0);
        await waitCalls(page, 'update_settings', 3);
        assert.equal((await row(page, 'language').getByRole('button').first().textContent()).trim(), TEXTS[lang][`settings.general.language.${lang}`]);
        assert.equal((await world(page)).launchAtLogin, false);

        // Once the store takes changes again the same click goes through.
        await page.evaluate(() => window.__tavoDouble.allow('update_settings'));
        await toggle.click();
        await until(page, () => document.querySelector('[data-setting="launch-at-login"] [role=switch]').getAttribute('aria-checked') === 'true');
        assert.equal(await page.locator('.zr-save').getAttribute('data-status'), 'saved');
        await context.close();
      });
    }

    test('a refused nudge threshold keeps its select on the stored value', async () => {
      const { page, context } = await settings('lang=en&pane=tracking');
      await row(page, 'nudge').getByRole('switch').click();
      await row(page, 'nudge-threshold').waitFor();
      await page.evaluate((text) => window.__tavoDouble.refuse('update_settings', text), REFUSAL);
      await pick(page, 'nudge-threshold', 4);
      await waitCalls(page, 'update_settings', 2);
      await page.locator('.zr-save[data-status="error"]').waitFor();
      assert.equal((await row(page, 'nudge-threshold').getByRole('button').first().textContent()).trim(), '10 minutes');
      // Selecting a pane forgets the failure.
      await page.locator('.zr-settings-side').getByRole('button', { name: TEXTS.en['settings.pane.general'] }).click();
      assert.equal(await page.locator('.zr-save').getAttribute('data-status'), 'saved');
      await context.close();
    });
  });

  describe('search over the panes', () => {
    const cases = [
      { lang: 'en', query: 'hotkey', pane: 'shortcuts', setting: 'toggle-shortcut' },
      { lang: 'en', query: 'dark', pane: 'general', setting: 'appearance' },
      { lang: 'en', query: 'log', pane: 'help', setting: 'help-logs' },
      { lang: 'de', query: 'Währung', pane: 'tracking', setting: 'currency' },
      { lang: 'de', query: 'sprache', pane: 'general', setting: 'language' },
      { lang: 'de', query: 'Symbol', pane: 'tray', setting: 'tray-label' },
      { lang: 'de', query: 'loeschen', pane: 'reset', setting: 'reset-entries' },
    ];
    for (const c of cases) {
      test(`${c.lang}: "${c.query}" opens ${c.pane}`, async () => {
        const { page, context } = await settings(`lang=${c.lang}&pane=about`);
        const field = page.getByRole('searchbox').or(page.getByRole('combobox')).first();
        await field.fill(c.query);
        const first = page.getByRole('option').first();
        await first.waitFor();
        if (c.setting === 'toggle-shortcut') await shot(page, 'settings-search-en');
        await field.press('Enter');
        await until(page, (p) => document.querySelector('.pane')?.getAttribute('data-pane') === p, c.pane);
        await until(page, (id) => document.querySelector(`[data-setting="${id}"]`)?.hasAttribute('data-highlighted'), c.setting);
        assert.equal(await field.inputValue(), '');
        await context.close();
      });
    }

    test('no setting found', async () => {
      const { page, context } = await settings('lang=de');
      await page.getByRole('searchbox').or(page.getByRole('combobox')).first().fill('zzzz');
      await page.getByText(KIT.de['settings.noResults']).waitFor();
      await context.close();
    });
  });

  describe('navigation into the page', () => {
    const cases = [
      ['pane=data', 'backup'],
      ['pane=agenttools', 'agents'],
      ['pane=nowhere', 'general'],
      ['pane=companion', 'companion'],
      ['pane=tracking&section=currency', 'tracking'],
    ];
    for (const [query, pane] of cases) {
      test(`${query} opens ${pane}`, async () => {
        const { page, context } = await settings(`lang=en&${query}`);
        await until(page, (p) => document.querySelector('.pane')?.getAttribute('data-pane') === p, pane);
        if (query.includes('section=')) await until(page, () => document.querySelector('[data-setting="currency"]')?.hasAttribute('data-highlighted'));
        await context.close();
      });
    }

    test('the back action returns to the page before settings', async () => {
      const { page, context } = await settings('lang=de');
      await page.locator('.zr-settings-side').getByRole('button', { name: TEXTS.de['main.page.heute'] }).click();
      await page.getByRole('heading', { level: 1, name: TEXTS.de['main.page.heute'] }).waitFor();
      await context.close();
    });

    test('a navigation event opens a pane at a section', async () => {
      const { page, context } = await settings('lang=en');
      await page.evaluate(() => window.__tavoDouble.emit('main://navigate', { page: 'einstellungen', pane: 'tracking', section: 'idle' }));
      await until(page, () => document.querySelector('[data-setting="idle"]')?.hasAttribute('data-highlighted'));
      assert.equal(await activePane(page), 'tracking');
      await context.close();
    });
  });

  describe('the toggle shortcut', () => {
    for (const lang of LANGS) {
      test(`recording, Escape, turning off and the default in ${lang}`, async () => {
        const { page, context, errors } = await settings(`lang=${lang}&pane=shortcuts`);
        const field = row(page, 'toggle-shortcut').getByRole('button');
        const status = page.getByTestId('shortcut-status');
        assert.equal((await status.textContent()).trim(), TEXTS[lang]['settings.general.shortcut.status.active']);
        await field.click();
        assert.equal((await field.textContent()).trim(), TEXTS[lang]['settings.general.shortcut.record']);
        assert.equal(await field.getAttribute('title'), TEXTS[lang]['settings.general.shortcut.recordHelp']);
        await shot(page, `settings-shortcut-recording-${lang}`);
        // A key without Ctrl, Alt or Super is no combination: recording goes on.
        await page.keyboard.press('KeyK');
        assert.equal(await field.getAttribute('aria-pressed'), 'true');
        await page.keyboard.press('Control+Alt+KeyK');
        await waitCalls(page, 'set_toggle_shortcut', 1);
        assert.deepEqual((await calls(page, 'set_toggle_shortcut'))[0].args, { accelerator: 'Ctrl+Alt+K' });
        const ctrl = TEXTS[lang]['settings.general.shortcut.key.ctrl'];
        await until(page, (t) => document.querySelector('[data-setting="toggle-shortcut"] button')?.textContent.replace(/\s+/g, '') === t, `${ctrl}AltK`);
        await shot(page, `settings-shortcut-recorded-${lang}`);

        // Escape alone ends recording without a change.
        await field.click();
        await page.keyboard.press('Escape');
        assert.equal(await field.getAttribute('aria-pressed'), 'false');
        assert.equal(await count(page, 'set_toggle_shortcut'), 1);
        assert.equal(await activePane(page), 'shortcuts');

        const off = row(page, 'toggle-shortcut-status').getByRole('button', { name: TEXTS[lang]['settings.general.shortcut.disable'] });
        await off.click();
        await waitCalls(page, 'set_toggle_shortcut', 2);
        assert.equal((await calls(page, 'set_toggle_shortcut'))[1].args.accelerator, '');
        await until(page, (t) => document.querySelector('[data-setting="toggle-shortcut"] button')?.textContent.trim() === t, TEXTS[lang]['settings.general.shortcut.none']);
        assert.equal((await status.textContent()).trim(), TEXTS[lang]['settings.general.shortcut.status.disabled']);
        assert.equal(await off.isDisabled(), true);

        const byDefault = row(page, 'toggle-shortcut-status').getByRole('button', { name: TEXTS[lang]['settings.general.shortcut.default'] });
        await byDefault.click();
        await waitCalls(page, 'set_toggle_shortcut', 3);
        assert.equal((await calls(page, 'set_toggle_shortcut'))[2].args.accelerator, 'Ctrl+Super+T');
        await until(page, () => document.querySelector('[data-setting="toggle-shortcut"] button')?.textContent.includes('Super'));
        assert.equal(await byDefault.isDisabled(), true);
        assert.deepEqual(errors, []);
        await context.close();
      });
    }

    test('a refused shortcut shows the error and keeps the shortcut', async () => {
      const { page, context } = await settings('lang=en&pane=shortcuts');
      await page.evaluate(() => window.__tavoDouble.refuse('set_toggle_shortcut', 'Already used by another application'));
      const field = row(page, 'toggle-shortcut').getByRole('button');
      await field.click();
      await page.keyboard.press('Control+Alt+KeyJ');
      await page.getByRole('status').filter({ hasText: 'Error — Already used by another application' }).waitFor();
      assert.equal((await field.textContent()).replace(/\s+/g, ''), 'CtrlSuperT');
      await context.close();
    });

    test('the system portal: its trigger shows and the system settings open', async () => {
      const { page, context } = await settings('lang=en&pane=shortcuts&hotkey=portal&session=wayland');
      assert.equal((await page.getByTestId('shortcut-status').textContent()).trim(), `${TEXTS.en['settings.general.shortcut.status.activePortal']} · Meta+Ctrl+T`);
      assert.equal((await row(page, 'toggle-shortcut').getByRole('button').textContent()).replace(/\s+/g, ''), 'CtrlSuperT');
      await row(page, 'toggle-shortcut-portal').getByRole('button', { name: TEXTS.en['settings.general.shortcut.portal.configure'] }).click();
      await waitCalls(page, 'configure_toggle_shortcut', 1);
      assert.match(await page.locator('.zr-settings-section-help').first().textContent(), /Wayland/);
      await shot(page, 'settings-shortcut-portal-en');
      await context.close();
    });

    test('unavailable: the recorder is off and the command can be copied', async () => {
      const { page, context } = await settings('lang=en&pane=shortcuts');
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
      await page.evaluate(() => {
        const snap = window.__tavoMock.snapshot();
        window.__tavoDouble.emit('tavo://snapshot', { ...snap, revision: snap.revision + 100, shell: { ...snap.shell, hotkey: { ...snap.shell.hotkey, status: 'unavailable' } } });
      });
      await row(page, 'toggle-shortcut-command').waitFor();
      assert.equal(await row(page, 'toggle-shortcut').getByRole('button').isDisabled(), true);
      assert.equal(await row(page, 'toggle-shortcut-status').getByRole('button').count(), 0);
      assert.equal(await row(page, 'toggle-shortcut-command').locator('code').textContent(), 'tavo --toggle');
      const copy = row(page, 'toggle-shortcut-command').getByRole('button');
      await copy.click();
      await until(page, () => document.querySelector('[data-setting="toggle-shortcut-command"] button')?.textContent.trim() === 'Copied');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'tavo --toggle');
      await shot(page, 'settings-shortcut-unavailable-en');
      await page.clock.runFor(1400);
      assert.equal((await copy.textContent()).trim(), 'Copied');
      await page.clock.runFor(200);
      await until(page, () => document.querySelector('[data-setting="toggle-shortcut-command"] button')?.textContent.trim() === 'Copy');
      await context.close();
    });

    const systems = [
      { query: 'os=macos', caps: '⌃⌘T', tray: false, status: 'settings.general.shortcut.status.active', message: null },
      { query: 'os=windows', caps: 'CtrlWinT', tray: true, status: 'settings.general.shortcut.status.active', message: null },
      { query: 'os=linux&hotkey=rejected', caps: 'CtrlSuperT', tray: true, status: 'settings.general.shortcut.status.rejected', message: 'The shortcut is already in use.' },
    ];
    for (const c of systems) {
      test(`${c.query}: caps ${c.caps}, tray pane ${c.tray ? 'shown' : 'absent'}`, async () => {
        const { page, context } = await settings(`lang=en&pane=shortcuts&${c.query}`);
        assert.equal((await row(page, 'toggle-shortcut').getByRole('button').textContent()).replace(/\s+/g, ''), c.caps);
        const status = (await page.getByTestId('shortcut-status').textContent()).trim();
        assert.equal(status, c.message ? `${TEXTS.en[c.status]} · ${c.message}` : TEXTS.en[c.status]);
        const panes = (await page.locator('.zr-settings-pane').allTextContents()).map((t) => t.trim());
        assert.equal(panes.includes(TEXTS.en['settings.pane.tray']), c.tray);
        await shot(page, `settings-shortcuts-${c.query.replace(/[=&]/g, '-')}`);
        await context.close();
      });
    }

    test('the window shortcuts list only what works', async () => {
      const { page, context } = await settings('lang=en&pane=shortcuts');
      const labels = await page.locator('.zr-settings-section').nth(1).locator('.zr-settings-row-label').allTextContents();
      assert.deepEqual(labels, ['search', 'new', 'pages', 'settings', 'stop', 'sidebar'].map((k) => TEXTS.en[`settings.shortcuts.window.${k}`]));
      await context.close();
    });
  });

  describe('dates agree with the locale tag', () => {
    const cases = [
      { lang: 'en', locale: 'de-DE', field: '05.03.2026', header: /Thursday,? 5 March/ },
      { lang: 'en', locale: 'en-US', field: '3/5/2026', header: /Thursday, March 5/ },
      { lang: 'de', locale: 'de-DE', field: '05.03.2026', header: /Donnerstag, 5\. März/ },
    ];
    for (const c of cases) {
      test(`${c.lang} on ${c.locale}: the entry's date field and the Today header`, async () => {
        const { page, context } = await openPage(browser, server.origin, `window=main&lang=${c.lang}&locale=${c.locale}`, { locale: c.locale });
        await page.getByTestId('day-rows').waitFor();
        assert.match(await page.locator('.subtitle').first().textContent(), c.header);
        await page.getByTestId('day-rows').locator('button[data-entry]').first().click();
        const day = page.getByLabel(TEXTS[c.lang]['main.entry.day'], { exact: true });
        await day.waitFor();
        assert.equal(await day.inputValue(), c.field);
        await shot(page, `entry-date-${c.lang}-${c.locale}`);
        await context.close();
      });
    }
  });

  describe('questions and actions', () => {
    for (const [answer, captured] of [['settings.general.nudge.captureAlert.continueWithout', false], ['settings.general.nudge.captureAlert.enable', true]]) {
      test(`nudges on with capture off: "${TEXTS.de[answer]}"`, async () => {
        const { page, context } = await settings('lang=de&pane=tracking');
        await row(page, 'activity-capture').getByRole('switch').click();
        await waitCalls(page, 'update_settings', 1);
        await until(page, () => document.querySelector('[data-setting="activity-capture"] [role=switch]').getAttribute('aria-checked') === 'false');
        await row(page, 'nudge').getByRole('switch').click();
        const dialog = page.getByRole('alertdialog');
        await dialog.waitFor();
        assert.match(await dialog.textContent(), new RegExp(TEXTS.de['settings.general.nudge.captureAlert.title']));
        await shot(page, 'settings-nudge-capture-question-de');
        await dialog.getByRole('button', { name: TEXTS.de[answer] }).click();
        await until(page, (on) => document.querySelector('[data-setting="activity-capture"] [role=switch]').getAttribute('aria-checked') === String(on), captured);
        const patches = (await calls(page, 'update_settings')).map((c) => c.args.patch);
        assert.equal(patches.length, captured ? 3 : 2);
        assert.equal(patches[1].nudge.enabled, true);
        if (captured) assert.deepEqual(patches[2], { activityCaptureEnabled: true });
        assert.equal(await row(page, 'nudge').getByRole('switch').getAttribute('aria-checked'), 'true');
        assert.equal(await page.getByRole('alertdialog').count(), 0);
        await context.close();
      });
    }

    for (const lang of LANGS) {
      test(`reset all entries asks first in ${lang}`, async () => {
        const { page, context } = await settings(`lang=${lang}&pane=reset`);
        const button = row(page, 'reset-entries').getByRole('button');
        await button.click();
        let dialog = page.getByRole('alertdialog');
        await dialog.getByRole('button', { name: TEXTS[lang]['common.cancel'] }).click();
        assert.equal(await count(page, 'reset_all_entries'), 0);
        await button.click();
        dialog = page.getByRole('alertdialog');
        assert.match(await dialog.textContent(), new RegExp(TEXTS[lang]['settings.general.data.resetAlert.title'].replace('?', '\\?')));
        await shot(page, `settings-reset-question-${lang}`);
        await dialog.getByRole('button', { name: TEXTS[lang]['settings.general.data.resetAlert.confirm'] }).click();
        await waitCalls(page, 'reset_all_entries', 1);
        await until(page, () => window.__tavoDouble.world.entries.length === 0);
        await context.close();
      });

      test(`help opens the folders and tells the diagnostics in ${lang}`, async () => {
        const { page, context } = await settings(`lang=${lang}&pane=help`);
        assert.equal(await page.locator('.pane h2.text-page').textContent(), KIT[lang]['help.title']);
        assert.equal(await page.getByText(KIT[lang]['help.noTrackingText'].replace('{app}', 'Tavo')).count(), 1);
        await row(page, 'help-logs').getByRole('button').click();
        await waitCalls(page, 'open_log_folder', 1);
        await row(page, 'help-data').getByRole('button').click();
        await waitCalls(page, 'open_data_folder', 1);
        assert.equal(await page.getByTestId('diagnostics').textContent(), 'Tavo 0.1.0-mock (1) · Linux (X11)');
        await context.close();
      });

      test(`about tells version, build and privacy in ${lang}`, async () => {
        const { page, context } = await settings(`lang=${lang}&pane=about`);
        const about = page.locator('.pane');
        const text = await about.textContent();
        assert.match(text, /0\.1\.0-mock/);
        assert.ok(text.includes(TEXTS[lang]['settings.about.build'].replace('%@', '1')));
        assert.ok(text.includes(TEXTS[lang]['settings.general.updates.notice.noInAppUpdater']));
        for (const key of ['local.desktop', 'noCloud', 'noTelemetry', 'webhooksOptional']) assert.ok(text.includes(TEXTS[lang][`settings.general.privacy.${key}`]), key);
        await context.close();
      });
    }

    for (const lang of LANGS) {
      test(`the backup pane renders, backs up now and tells the file in ${lang}`, async () => {
        const { page, context, errors } = await settings(`lang=${lang}&pane=backup`);
        assert.equal(await activePane(page), 'backup');
        await shot(page, `settings-backup-${lang}`);
        await row(page, 'backup-now').getByRole('button', { name: TEXTS[lang]['backup.manual.create'] }).click();
        await waitCalls(page, 'backup_create', 1);
        const saved = page.getByRole('status').filter({ hasText: TEXTS[lang]['backup.save.success'].replace('%@', '') });
        await saved.first().waitFor({ timeout: 10_000 });
        assert.match(await saved.first().textContent(), /^✓ .*\.tavobackup$/);
        assert.deepEqual(errors, []);
        await context.close();
      });
    }

    for (const lang of LANGS) {
      test(`the MCP pane adds the server to a client and then offers to add it again in ${lang}`, async () => {
        const { page, context, errors } = await settings(`lang=${lang}&pane=mcp`);
        const cursor = row(page, 'mcp-cursor');
        await cursor.getByRole('button', { name: KIT[lang]['mcp.add'] }).click();
        await waitCalls(page, 'install_mcp', 1);
        assert.deepEqual((await calls(page, 'install_mcp'))[0].args, { client: 'cursor' });
        await cursor.getByRole('button', { name: KIT[lang]['mcp.readd'] }).waitFor({ timeout: 10_000 });
        assert.ok((await cursor.textContent()).includes(`✓ ${KIT[lang]['mcp.installed']}`));
        assert.equal(await page.getByTestId('mcp-cursor').getAttribute('title'), '~/.cursor/mcp.json');
        await shot(page, `settings-mcp-added-${lang}`);
        assert.deepEqual(errors, []);
        await context.close();
      });
    }

    test('the MCP pane: one add at a time with its spinner, a failure under its client until the next try, and a build without the server', async () => {
      const { page, context, errors } = await settings('lang=en&pane=mcp');
      const cursor = row(page, 'mcp-cursor');
      const buttons = page.locator('[data-testid^="mcp-"] button');
      await cursor.getByRole('button', { name: KIT.en['mcp.add'] }).waitFor({ timeout: 10_000 });
      const clients = await buttons.count();
      assert.equal(clients, 6);

      // A failed add names its reason under that client alone.
      await page.evaluate(() => window.__tavoDouble.refuse('install_mcp', 'config.json is read-only'));
      await cursor.getByRole('button').click();
      await cursor.getByText('⚠ config.json is read-only').waitFor({ timeout: 10_000 });
      assert.equal(await page.getByText('⚠ config.json is read-only').count(), 1);

      // The next try clears it at once; while it runs, its button spins and every button waits.
      await page.evaluate(() => {
        window.__tavoDouble.allow('install_mcp');
        window.__tavoDouble.hold('install_mcp');
      });
      await cursor.getByRole('button').click();
      await until(page, (n) => [...document.querySelectorAll('[data-testid^="mcp-"] button')].filter((b) => b.disabled).length === n, clients);
      assert.equal(await page.locator('[data-testid^="mcp-"] .zr-btn-spin').count(), 1);
      assert.equal(await cursor.locator('[aria-busy="true"]').count(), 1);
      assert.equal(await page.getByText('⚠ config.json is read-only').count(), 0);
      await shot(page, 'settings-mcp-adding-en');
      await page.evaluate(() => window.__tavoDouble.release('install_mcp'));
      await cursor.getByRole('button', { name: KIT.en['mcp.readd'] }).waitFor({ timeout: 10_000 });
      await until(page, () => [...document.querySelectorAll('[data-testid^="mcp-"] button')].every((b) => !b.disabled));

      // A build without the server: the warning, and no client to add to.
      await page.evaluate(() => {
        window.__tavoDouble.answer('mcp_status', { bundled: false, clients: [] });
        window.__tavoDouble.emit('main://navigate', { page: 'einstellungen', pane: 'general', section: null });
      });
      await until(page, () => document.querySelector('.pane')?.getAttribute('data-pane') === 'general');
      await page.evaluate(() => window.__tavoDouble.emit('main://navigate', { page: 'einstellungen', pane: 'mcp', section: null }));
      await row(page, 'mcp-not-bundled').waitFor({ timeout: 10_000 });
      assert.equal(await row(page, 'mcp-not-bundled').textContent().then((t) => t.trim()), `⚠ ${TEXTS.en['settings.mcp.notBundled']}`);
      assert.equal(await page.locator('[data-testid^="mcp-"]').count(), 0);
      await shot(page, 'settings-mcp-not-bundled-en');
      assert.deepEqual(errors, []);
      await context.close();
    });

    test('the AI sessions pane removes and sets up tools, and shows behaviour only for enabled ones', async () => {
      const { page, context, errors } = await settings('lang=en&pane=agents');
      // Claude Code is set up in the demo: removing it takes the behaviour section and the status line.
      await row(page, 'agent-statusline').waitFor({ timeout: 10_000 });
      await row(page, 'agent-tools').getByRole('button', { name: TEXTS.en['common.remove'] }).click();
      await waitCalls(page, 'set_agent_tool_enabled', 1);
      assert.deepEqual((await calls(page, 'set_agent_tool_enabled'))[0].args, { tool: 'claude', enabled: false });
      await until(page, () => !document.querySelector('[data-setting="agent-behaviour"]'));
      assert.equal(await row(page, 'agent-statusline').count(), 0);

      await row(page, 'agent-tools-codex').getByRole('button', { name: TEXTS.en['settings.agents.setup'] }).click();
      const question = page.getByRole('alertdialog');
      await question.getByRole('button', { name: TEXTS.en['settings.agentTools.enable.continue'] }).click();
      await waitCalls(page, 'set_agent_tool_enabled', 2);
      assert.deepEqual((await calls(page, 'set_agent_tool_enabled'))[1].args, { tool: 'codex', enabled: true });
      const notice = page.getByRole('alertdialog').filter({ hasText: TEXTS.en['settings.agentTools.codex.active.title'] });
      await notice.getByRole('button', { name: TEXTS.en['common.ok'] }).click();
      await row(page, 'agent-behaviour').waitFor({ timeout: 10_000 });
      assert.equal(await row(page, 'agent-statusline').count(), 0);
      await shot(page, 'settings-agents-codex-en');
      // A pause choice sends the whole agents object with the one member changed.
      const before = await world(page);
      await pick(page, 'agent-behaviour', 0);
      await waitCalls(page, 'update_settings', 1);
      const patch = (await calls(page, 'update_settings'))[0].args.patch;
      assert.deepEqual(patch, { agents: { ...before.agents, idleMinutes: { ...before.agents.idleMinutes, codex: 2 } } });
      assert.deepEqual(errors, []);
      await context.close();
    });

    test('restoring a sealed backup asks, takes its password and offers to quit', async () => {
      const { page, context } = await settings('lang=en&pane=backup');
      await row(page, 'backup-now').getByRole('button', { name: TEXTS.en['backup.manual.restore'] }).click();
      const question = page.getByRole('alertdialog');
      await question.waitFor({ timeout: 10_000 });
      const text = await question.textContent();
      assert.match(text, /4 clients, 4 projects and 27 entries \(/);
      assert.doesNotMatch(text, /\\/);
      await question.getByRole('button', { name: TEXTS.en['common.restore'] }).click();
      const prompt = page.getByRole('dialog').filter({ hasText: TEXTS.en['backup.password.title'] });
      await prompt.waitFor({ timeout: 10_000 });
      // The window's frame holds the prompt, not the pane inside the page.
      assert.equal(await prompt.evaluate((e) => e.closest('main.content') === null), true);
      const submit = prompt.getByRole('button', { name: TEXTS.en['common.restore'], exact: true });
      assert.equal(await submit.isDisabled(), true);
      await prompt.getByLabel(TEXTS.en['backup.password.field']).fill('falsch');
      await submit.click();
      await waitCalls(page, 'backup_restore', 1);
      await page.getByText(TEXTS.en['backup.error.wrongPassword']).first().waitFor({ timeout: 10_000 });
      assert.equal(await count(page, 'quit_app'), 0);

      await row(page, 'backup-now').getByRole('button', { name: TEXTS.en['backup.manual.restore'] }).click();
      await page.getByRole('alertdialog').getByRole('button', { name: TEXTS.en['common.restore'] }).click();
      await prompt.waitFor({ timeout: 10_000 });
      assert.equal(await prompt.getByLabel(TEXTS.en['backup.password.field']).inputValue(), '');
      await prompt.getByLabel(TEXTS.en['backup.password.field']).fill('tavo');
      await prompt.getByRole('button', { name: TEXTS.en['common.restore'], exact: true }).click();
      await waitCalls(page, 'backup_restore', 2);
      const restart = page.getByRole('alertdialog').filter({ hasText: TEXTS.en['backup.restored.title'] });
      await restart.waitFor({ timeout: 10_000 });
      await restart.getByRole('button', { name: TEXTS.en['backup.restored.quit'] }).click();
      await waitCalls(page, 'quit_app', 1);
      const restores = await calls(page, 'backup_restore');
      assert.deepEqual(restores.map((c) => c.args?.password), ['falsch', 'tavo']);
      await context.close();
    });

    test('the backup password is saved trimmed and removed after a question', async () => {
      const { page, context } = await settings('lang=en&pane=backup');
      const field = row(page, 'backup-password').getByLabel(TEXTS.en['settings.backup.password']);
      await field.fill(' \tgeheim\t ');
      await row(page, 'backup-password').getByRole('button', { name: KIT.en['secret.save'] }).click();
      await waitCalls(page, 'backup_set_password', 1);
      await page.getByText(TEXTS.en['backup.encryption.passwordSet']).first().waitFor({ timeout: 10_000 });
      assert.equal(await field.inputValue(), '');
      const remove = row(page, 'backup-password').getByRole('button', { name: KIT.en['secret.remove'] });
      await remove.waitFor({ timeout: 10_000 });
      await remove.click();
      await page.getByRole('alertdialog').getByRole('button', { name: TEXTS.en['backup.encryption.removePassword'] }).click();
      await waitCalls(page, 'backup_set_password', 2);
      const sent = await calls(page, 'backup_set_password');
      assert.deepEqual(sent.map((c) => c.args?.password), ['geheim', null]);
      await context.close();
    });

    test('the webhooks pane saves a new webhook once valid, tests it and removes it after a question', async () => {
      const { page, context } = await settings('lang=en&pane=webhooks');
      await page.getByTestId('webhook-row').first().waitFor();
      const seeded = await page.getByTestId('webhook-row').count();
      await page.getByTestId('webhook-add').click();
      const editor = page.getByTestId('webhook-editor');
      await editor.getByText(TEXTS.en['webhook.incomplete']).waitFor();
      await editor.getByLabel(KIT.en['webhook.name'], { exact: true }).fill('Billing');
      await page.keyboard.press('Tab');
      assert.equal(await count(page, 'save_webhook'), 0, 'no address yet: nothing is saved');
      await editor.getByLabel(KIT.en['webhook.url'], { exact: true }).fill('https://hooks.example.com/t');
      await page.keyboard.press('Tab');
      await waitCalls(page, 'save_webhook', 1);
      assert.deepEqual((await calls(page, 'save_webhook'))[0].args.input, {
        id: null, name: 'Billing', url: 'https://hooks.example.com/t', events: ['time_entry_created'], isActive: true,
        secret: null, retryAttempts: 3, timeoutMs: 30000,
      });
      await page.getByTestId('webhook-row').filter({ hasText: 'Billing' }).waitFor();
      await editor.getByRole('button', { name: KIT.en['webhook.sendSample'] }).click();
      await until(page, (t) => document.querySelector('[data-testid=webhook-test-result]')?.textContent.trim() === t,
        TEXTS.en['webhook.test.success'].replace('%lld', '200'));
      await shot(page, 'settings-webhooks-en');

      await editor.getByRole('button', { name: KIT.en['webhook.actions'] }).click();
      await page.getByRole('menuitem', { name: KIT.en['webhook.remove'] }).click();
      const dialog = page.getByRole('alertdialog');
      await dialog.getByRole('button', { name: TEXTS.en['common.delete'] }).click();
      await waitCalls(page, 'delete_webhook', 1);
      await until(page, (n) => document.querySelectorAll('[data-testid=webhook-row]').length === n, seeded);
      assert.equal(await count(page, 'save_webhook'), 1, 'the removed webhook is not saved again');
      await context.close();
    });

    test('the mini timer position is reset from the tray pane', async () => {
      const { page, context } = await settings('lang=en&pane=tray&mini=1');
      await row(page, 'mini-timer-position').getByRole('button').click();
      await waitCalls(page, 'mini_timer_reset_position', 1);
      assert.equal((await row(page, 'mini-timer-capture').textContent()).trim(), TEXTS.en['settings.general.panel.miniTimer.noCapture.hint']);
      await context.close();
    });

    test('choosing Deutsch turns the page German at once', async () => {
      const { page, context } = await settings('lang=en&pane=general');
      await pick(page, 'language', 1);
      await waitCalls(page, 'update_settings', 1);
      assert.deepEqual((await calls(page, 'update_settings'))[0].args.patch, { language: 'de' });
      await page.locator('.pane h2.text-page', { hasText: TEXTS.de['settings.pane.general'] }).waitFor();
      // The system language is sent as the empty text and shown while the language is none.
      await pick(page, 'language', 0);
      await waitCalls(page, 'update_settings', 2);
      assert.deepEqual((await calls(page, 'update_settings'))[1].args.patch, { language: '' });
      assert.equal((await world(page)).language, null);
      await until(page, (t) => document.querySelector('[data-setting="language"] button')?.textContent.trim() === t, TEXTS.en['settings.general.language.system']);
      await context.close();
    });
  });
});
