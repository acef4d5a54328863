// The About pane's update block on the demo module in Chromium: an offered release is checked,
// downloaded with its progress meter and installed after the question about running timers; a
// failed download keeps the offer and shows the error; without an in-app updater the pane says
// so and shows no controls.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { KIT, TEXTS, launch, openPage, serve, shot, waitCalls } from './harness.mjs';

const fill = (text, vars) => text.replace(/\{(\w+)\}/g, (_, k) => String(vars[k]));

describe('about pane updates', () => {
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

  async function about(query) {
    const opened = await openPage(browser, server.origin, `window=main&page=einstellungen&pane=about&${query}`);
    await opened.page.locator('.pane[data-pane="about"]').waitFor({ timeout: 10_000 });
    return opened;
  }

  // The demo's steps wait on the pinned clock: it moves on while the condition is not met.
  async function runUntil(page, condition, timeout = 15_000) {
    const deadline = Date.now() + timeout;
    while (!(await condition())) {
      if (Date.now() > deadline) throw new Error('condition not met in time');
      await page.clock.runFor(100);
    }
  }

  const status = (page) => page.locator('[data-setting="update-status"] p');

  for (const lang of ['en', 'de']) {
    test(`an offered release is downloaded with progress and installed in ${lang}`, async () => {
      const { page, context, errors } = await about(`lang=${lang}&updates=inApp&update=2.0.0`);
      await page.locator('[data-setting="check-updates"]').getByRole('button').click();
      const offer = page.getByRole('alertdialog').filter({ hasText: KIT[lang]['updates.offerTitle'] });
      await runUntil(page, () => offer.isVisible());
      await shot(page, `about-update-offer-${lang}`);
      assert.equal(await status(page).textContent(), fill(KIT[lang]['updates.available'], { version: '2.0.0' }));
      assert.ok((await page.locator('[data-setting="update-notes"]').textContent()).includes(fill(KIT[lang]['updates.notesTitle'], { version: '2.0.0' })));
      // The download is held while the test sends its progress.
      await page.evaluate(() => window.__tavoDouble.hold('download_update'));
      await offer.getByRole('button', { name: KIT[lang]['updates.installNow'] }).click();
      await waitCalls(page, 'download_update', 1);
      await page.evaluate(() => window.__tavoDouble.emit('zarvo://update-progress', { downloaded: 1_048_576, total: 3_145_728, installing: false }));
      const meter = page.locator('[data-setting="update-progress"]');
      await runUntil(page, () => meter.isVisible());
      assert.equal((await meter.textContent()).trim(), `${KIT[lang]['updates.downloading']} 33 %`);
      await shot(page, `about-update-progress-${lang}`);
      await page.evaluate(() => window.__tavoDouble.release('download_update'));
      // Running timers are restarted only after the user said so.
      const timers = page.getByRole('alertdialog').filter({ hasText: TEXTS[lang]['settings.general.updates.activeTimers.title'] });
      const installed = async () => (await page.evaluate(() => window.__tavoDouble.calls.filter((c) => c.command === 'install_update').length)) > 0;
      await runUntil(page, async () => (await timers.isVisible()) || (await installed()));
      if (await timers.isVisible()) {
        await shot(page, `about-update-timers-${lang}`);
        await timers.getByRole('button', { name: TEXTS[lang]['settings.general.updates.activeTimers.confirm'] }).click();
      }
      await runUntil(page, installed);
      await waitCalls(page, 'install_update', 1);
      const sent = await page.evaluate(() => window.__tavoDouble.calls.find((c) => c.command === 'install_update'));
      assert.ok(Array.isArray(sent.args.confirmedTimerIds));
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a failed download keeps the offer, shows the error and retries from the button', async () => {
    const { page, context } = await about('lang=en&updates=inApp&update=2.0.0&updateFail=download');
    await page.locator('[data-setting="check-updates"]').getByRole('button').click();
    const offer = page.getByRole('alertdialog').filter({ hasText: KIT.en['updates.offerTitle'] });
    await runUntil(page, () => offer.isVisible());
    await offer.getByRole('button', { name: KIT.en['updates.later'] }).click();
    await offer.waitFor({ state: 'hidden' });
    await page.locator('[data-setting="update-status"]').getByRole('button', { name: KIT.en['updates.installNow'] }).click();
    await runUntil(page, async () => (await status(page).getAttribute('role')) === 'alert');
    assert.equal(await status(page).textContent(), 'The update signature could not be verified.');
    await shot(page, 'about-update-failed-en');
    const retry = page.locator('[data-setting="update-status"]').getByRole('button', { name: KIT.en['updates.installNow'] });
    assert.equal(await retry.isEnabled(), true);
    await retry.click();
    await runUntil(page, async () => (await page.evaluate(() => window.__tavoDouble.calls.filter((c) => c.command === 'download_update').length)) >= 2);
    await context.close();
  });

  test("the pane's what's-new row shows the notes of the running version", async () => {
    const { page, context, errors } = await about('lang=de&updates=inApp&appVersion=0.19.2');
    await page.locator('[data-setting="whats-new"]').getByRole('button', { name: KIT.de['updates.whatsNewShow'] }).click();
    const notes = page.getByRole('dialog').filter({ hasText: fill(KIT.de['whatsNew.title'], { app: 'Tavo' }) });
    await notes.waitFor({ timeout: 10_000 });
    assert.ok((await notes.textContent()).includes(fill(KIT.de['about.version'], { version: '0.19.2' })));
    await shot(page, 'about-whats-new-de');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a check that finds nothing says so; without an in-app updater there are no controls', async () => {
    const { page, context } = await about('lang=en&updates=inApp');
    await page.locator('[data-setting="check-updates"]').getByRole('button').click();
    await runUntil(page, () => status(page).isVisible());
    assert.equal(await status(page).textContent(), TEXTS.en['settings.general.updates.notice.upToDate']);
    await context.close();

    const none = await about('lang=en&updates=none');
    assert.ok((await none.page.locator('.pane').textContent()).includes(TEXTS.en['settings.general.updates.notice.noInAppUpdater']));
    assert.equal(await none.page.locator('[data-setting="check-updates"]').count(), 0);
    await none.context.close();

    const unset = await about('lang=en&updates=notConfigured');
    assert.ok((await unset.page.locator('.pane').textContent()).includes(TEXTS.en['settings.general.updates.notice.notConfigured']));
    assert.equal(await unset.page.locator('[data-setting="auto-updates"]').getByRole('switch').isDisabled(), true);
    assert.equal(await unset.page.locator('[data-setting="check-updates"]').getByRole('button').isDisabled(), true);
    await unset.context.close();
  });
});
