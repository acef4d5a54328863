// The phone companion pane of the settings page on the demo module in Chromium: an offer shown
// as a picture with its countdown, the phone's claim with its code, an expired code and a new
// one, the callout while phones cannot reach the computer, the order of the phones, and the
// unpairing confirmation with its error.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { KIT, TEXTS, calls, launch, openPage, serve, shot, until, waitCalls } from './harness.mjs';

const PINNED = new Date('2026-03-05T14:37:00+01:00');
const NOW = Math.floor(PINNED.getTime() / 1000);

function pairing(id, state, more = {}) {
  return { id, state, deviceName: null, createdAt: NOW - 3600, expiresAt: NOW - 3000, claimedAt: null, lastSeenAt: null, claimCode: null, ...more };
}
const status = (pairings, more = {}) => ({ enabled: true, listening: true, port: 52311, error: null, pairings, receivedThisSession: 0, ...more });

describe('companion pane', () => {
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

  // The pane opened from another one, after `prepare` set the demo's answers, so that its first
  // load already gets them.
  async function pane(lang = 'en', prepare = async () => {}) {
    const opened = await openPage(browser, server.origin, `window=main&page=einstellungen&pane=general&lang=${lang}`);
    await opened.page.locator('.pane[data-pane="general"]').waitFor({ timeout: 10_000 });
    await prepare(opened.page);
    const entry = opened.page.locator('.zr-settings-side').getByRole('button', { name: TEXTS[lang]['settings.pane.companion'] });
    await entry.click();
    await opened.page.locator('.pane[data-pane="companion"]').waitFor({ timeout: 10_000 });
    return opened;
  }
  const text = (page, testid) => page.getByTestId(testid).textContent();
  const phoneOrder = (page) =>
    page.locator('[data-testid^="companion-phone-"]').evaluateAll((rows) => rows.map((r) => r.dataset.testid.slice('companion-phone-'.length)));

  for (const lang of ['en', 'de']) {
    const K = KIT[lang];
    test(`a phone pairs by the QR code and shows its code (${lang})`, async () => {
      const { page, context, errors } = await pane(lang);
      await page.getByText('iPhone von Tilo').waitFor();
      await page.getByRole('button', { name: K['companion.pairAction'] }).click();
      const offer = page.getByTestId('companion-offer');
      await offer.and(page.locator('[data-state="showing"]')).waitFor();
      // The QR code is a picture of the SVG text, never the page's own markup.
      const img = offer.locator('img');
      assert.match(await img.getAttribute('src'), /^data:image\/svg\+xml;charset=utf-8,%3Csvg/);
      assert.equal(await img.getAttribute('width'), '224');
      assert.equal(await img.getAttribute('alt'), K['companion.qrAlt'].replace('{app}', 'Tavo'));
      assert.equal(await offer.locator('svg').count(), 0);
      assert.equal((await text(page, 'companion-valid')).trim(), K['companion.validFor'].replace('{time}', '10:00'));
      assert.ok(await page.getByRole('button', { name: K['companion.pairAction'] }).isDisabled());
      // The waiting offer is not among the phones.
      const { id } = await page.evaluate(() => window.__tavoDouble.world.pairings.at(-1));
      assert.deepEqual(await phoneOrder(page), ['a1'.repeat(16)]);
      await shot(page, `companion-offer-${lang}`);

      // Each second the clock moves on and the status is asked again.
      const before = (await calls(page, 'companion_status')).length;
      await page.clock.runFor(1000);
      await until(page, (t) => document.querySelector('[data-testid="companion-valid"]')?.textContent.trim() === t, K['companion.validFor'].replace('{time}', '9:59'));
      await waitCalls(page, 'companion_status', before + 1);

      // The demo phone claims after five seconds.
      await page.clock.runFor(5000);
      await offer.and(page.locator('[data-state="paired"]')).waitFor();
      assert.ok((await offer.textContent()).includes(K['companion.pairedWith'].replace('{device}', 'Pixel 9')));
      assert.ok((await text(page, 'companion-claim-code')).includes('482 913'));
      await shot(page, `companion-paired-${lang}`);
      await offer.getByRole('button', { name: K['common.done'] }).click();
      await offer.waitFor({ state: 'detached' });
      assert.deepEqual(await phoneOrder(page), [id, 'a1'.repeat(16)]);
      assert.ok((await page.getByTestId(`companion-phone-${id}`).textContent()).includes(K['companion.code'].replace('{code}', '482 913')));
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('an expired code shows 0:00 and a new one can be made', async () => {
    const K = KIT.en;
    const { page, context, errors } = await pane('en', (p) =>
      p.evaluate((o) => window.__tavoDouble.answer('companion_start_pairing', o), { id: 'e'.repeat(32), qrSvg: '<svg xmlns="http://www.w3.org/2000/svg"/>', expiresAt: NOW + 3 }),
    );
    await page.getByRole('button', { name: K['companion.pairAction'] }).click();
    const offer = page.getByTestId('companion-offer');
    await offer.and(page.locator('[data-state="showing"]')).waitFor();
    await page.clock.runFor(3000);
    await offer.and(page.locator('[data-state="expired"]')).waitFor();
    assert.equal((await text(page, 'companion-valid')).trim(), K['companion.validFor'].replace('{time}', '0:00'));
    assert.ok((await offer.textContent()).includes(K['companion.qrExpired']));
    await shot(page, 'companion-expired-en');
    await page.evaluate((o) => window.__tavoDouble.answer('companion_start_pairing', o), { id: 'f'.repeat(32), qrSvg: '<svg xmlns="http://www.w3.org/2000/svg"/>', expiresAt: NOW + 603 });
    await offer.getByRole('button', { name: K['companion.newCode'] }).click();
    await offer.and(page.locator('[data-state="showing"]')).waitFor();
    await waitCalls(page, 'companion_start_pairing', 2);
    assert.equal((await text(page, 'companion-valid')).trim(), K['companion.validFor'].replace('{time}', '10:00'));
    await offer.getByRole('button', { name: K['common.cancel'] }).click();
    await offer.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a refused pairing shows its reason', async () => {
    const refusal = 'Zarvo Remote ist auf diesem Rechner ausgeschaltet.';
    const { page, context } = await pane('en', (p) => p.evaluate((t) => window.__tavoDouble.refuse('companion_start_pairing', t), refusal));
    await page.getByRole('button', { name: KIT.en['companion.pairAction'] }).click();
    await page.locator('[data-setting="companion-pair-error"]').getByText(`⚠ ${refusal}`).waitFor();
    assert.equal(await page.getByTestId('companion-offer').count(), 0);
    await context.close();
  });

  test('phones that cannot reach the computer get a callout with the reason and a retry', async () => {
    const K = KIT.en;
    const reason = 'Der Rechner kann gerade keine Verbindungen annehmen. Prüfe Firewall und Netzwerk.';
    const { page, context, errors } = await pane('en', (p) =>
      p.evaluate((s) => window.__tavoDouble.answer('companion_status', s), status([pairing('p'.repeat(32), 'active', { deviceName: 'Pixel 9' })], { listening: false, port: null, error: reason })),
    );
    const callout = page.getByTestId('companion-not-reachable');
    await callout.waitFor();
    assert.ok((await callout.textContent()).includes(K['companion.notReachable']));
    assert.ok((await callout.textContent()).includes(reason));
    await shot(page, 'companion-not-reachable-en');
    const before = (await calls(page, 'companion_status')).length;
    await callout.getByRole('button', { name: K['common.retry'] }).click();
    await waitCalls(page, 'companion_status', before + 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('phones are listed active first, newest contact first, and an unpairing asks and shows its error', async () => {
    const K = KIT.en;
    const { page, context, errors } = await pane('en', (p) =>
      p.evaluate((s) => window.__tavoDouble.answer('companion_status', s), status([
        pairing('1'.repeat(32), 'expired', { createdAt: NOW - 60 }),
        pairing('2'.repeat(32), 'active', { deviceName: 'Old phone', claimedAt: NOW - 9000, lastSeenAt: NOW - 7200, claimCode: '111 222' }),
        pairing('3'.repeat(32), 'active', { deviceName: 'Pixel 9', claimedAt: NOW - 600, createdAt: NOW - 700 }),
        pairing('4'.repeat(32), 'waiting', { createdAt: NOW - 30, expiresAt: NOW + 570 }),
      ], { receivedThisSession: 2 })),
    );
    await page.getByText('Old phone').waitFor();
    assert.deepEqual(await phoneOrder(page), ['3'.repeat(32), '2'.repeat(32), '4'.repeat(32), '1'.repeat(32)]);
    const old = page.getByTestId(`companion-phone-${'2'.repeat(32)}`);
    assert.ok((await old.textContent()).includes('Code 111 222'));
    assert.ok((await page.getByTestId(`companion-phone-${'1'.repeat(32)}`).textContent()).includes(K['companion.notPaired']));
    assert.ok((await page.locator('.pane').textContent()).includes(K['companion.receivedSession'].replace('{count}', '2').replace('{kinds}', 'times')));
    await shot(page, 'companion-phones-en');

    const gone = 'Diese Kopplung gibt es nicht mehr.';
    await page.evaluate((t) => window.__tavoDouble.refuse('companion_revoke', t), gone);
    await old.getByRole('button', { name: K['companion.unpair'] }).click();
    assert.ok((await old.textContent()).includes(K['companion.unpairMessage'].replace('{device}', 'Old phone')));
    await old.getByRole('group').getByRole('button', { name: K['companion.unpair'] }).click();
    await old.getByRole('alert').getByText(gone).waitFor();
    assert.deepEqual((await calls(page, 'companion_revoke'))[0].args, { id: '2'.repeat(32) });
    await shot(page, 'companion-unpair-error-en');
    await page.evaluate(() => window.__tavoDouble.allow('companion_revoke'));
    await old.getByRole('group').getByRole('button', { name: K['companion.unpair'] }).click();
    await old.getByRole('group').waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await context.close();
  });
});
