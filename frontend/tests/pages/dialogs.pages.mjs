// The main window's feedback and what's-new dialogs on the demo module in Chromium, in German
// and English: the feedback form's limits, what is sent, a send and a failed one with its mail;
// the release notes after an update from 0.18.0, the archive, and nothing again after a reload.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { KIT, calls, launch, openPage, serve, shot, until } from './harness.mjs';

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

const LAST_SEEN = 'zarvo.whatsNew.tavo.lastSeen';
// A PNG of one pixel.
const PIXEL = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

// The main window, with the release notes of the version seen last (none: no record).
async function main(query, seen = '0.19.2') {
  const opened = await openPage(browser, server.origin, `window=main&${query}`, { storage: seen === null ? undefined : { [LAST_SEEN]: seen } });
  await opened.page.getByRole('heading', { level: 1 }).first().waitFor({ timeout: 10_000 });
  return opened;
}

const dialog = (page) => page.getByRole('dialog');

for (const lang of ['en', 'de']) {
  const t = (key, vars = {}) => KIT[lang][key].replace(/\{(\w+)\}/g, (_m, name) => String(vars[name]));

  describe(`feedback (${lang})`, () => {
    test('limits, what is sent, a send and its thanks', async () => {
      const { page, context, errors } = await main(`lang=${lang}&page=heute&timers=0`);
      await page.locator('nav').getByRole('button', { name: t('feedback.nav') }).click();
      const form = dialog(page);
      await form.getByRole('heading', { name: t('feedback.title') }).waitFor();
      assert.equal(await form.getByRole('textbox', { name: t('feedback.message.bug') }).count(), 1);
      const message = form.locator('textarea');
      assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'TEXTAREA', 'the message has the focus');
      const send = form.getByRole('button', { name: t('feedback.send'), exact: true });
      assert.equal(await send.isDisabled(), true, 'nothing to send yet');
      await form.getByText(t('feedback.sent.title')).click();
      assert.equal(await form.getByTestId('feedback-sent').locator('summary').textContent().then((s) => s.includes(t('feedback.sent.textSystem'))), true);
      await shot(page, `feedback-${lang}`);

      await message.fill('a'.repeat(8001));
      await form.getByText(t('feedback.tooLong', { max: 8000 })).waitFor();
      await message.fill('a'.repeat(8000));
      await until(page, (text) => !document.body.textContent.includes(text), t('feedback.tooLong', { max: 8000 }));

      const email = form.getByRole('textbox', { name: t('feedback.email') });
      await email.fill('me@example');
      assert.equal(await form.getByText(t('feedback.email.invalid')).count(), 0, 'not before the field is left');
      await email.press('Tab');
      await form.getByText(t('feedback.email.invalid')).waitFor();
      await shot(page, `feedback-invalid-${lang}`);
      await email.fill('me@example.com');
      await until(page, (text) => !document.body.textContent.includes(text), t('feedback.email.invalid'));

      // Logs go along with a bug only.
      await form.getByRole('switch', { name: t('feedback.logs') }).click();
      await form.getByText(t('feedback.sent.logs'), { exact: true }).waitFor();
      await form.getByRole('radio', { name: t('feedback.kind.idea') }).click();
      assert.equal(await form.getByRole('switch', { name: t('feedback.logs') }).count(), 0);
      assert.equal(await form.getByText(t('feedback.sent.logs'), { exact: true }).count(), 0);
      await form.getByText(t('feedback.sent.messageEmail')).waitFor();

      await form.getByRole('textbox', { name: t('feedback.message.idea') }).waitFor();
      await message.fill('  The week view is great  ');
      await send.click();
      await page.getByText(t('feedback.thanks')).waitFor();
      await until(page, () => document.querySelector('[data-testid=feedback-dialog]') === null);
      const [sent] = await calls(page, 'send_feedback');
      assert.deepEqual(sent.args, {
        kind: 'idea', message: 'The week view is great', email: 'me@example.com', system: 'Tavo 0.1.0-mock (1) · Linux (X11)', includeLogs: false,
      });
      assert.deepEqual(errors, []);
      await context.close();
    });

    test('a failed send keeps the text and offers mail', async () => {
      const { page, context, errors } = await main(`lang=${lang}&page=heute&timers=0`);
      await page.evaluate(() => (window.__tavoDemo.overrides.send_feedback = () => Promise.reject('feedback not sent: offline')));
      await page.locator('nav').getByRole('button', { name: t('feedback.nav') }).click();
      const form = dialog(page);
      await form.getByRole('textbox', { name: t('feedback.message.bug') }).fill('It crashed on start');
      await form.getByRole('button', { name: t('feedback.send'), exact: true }).click();
      await form.getByText(t('feedback.failed.title')).waitFor();
      assert.equal(await form.getByRole('textbox', { name: t('feedback.message.bug') }).inputValue(), 'It crashed on start');
      await shot(page, `feedback-failed-${lang}`);
      await form.getByRole('button', { name: t('feedback.failed.mail') }).click();
      await until(page, () => window.__tavoDemo.calls.some((c) => c.command === 'open_external'));
      const [mail] = await calls(page, 'open_external');
      const url = new URL(mail.args.target);
      assert.equal(url.protocol, 'mailto:');
      assert.equal(url.pathname, 'feedback@tavo.invalid');
      assert.equal(url.searchParams.get('subject'), t('feedback.mailSubject', { app: 'Tavo' }));
      assert.equal(url.searchParams.get('body'), 'It crashed on start\n\n--\nTavo 0.1.0-mock (1) · Linux (X11)');
      // The draft stays when the dialog closes without sending.
      await form.getByRole('button', { name: KIT[lang]['common.close'] }).click();
      await page.locator('nav').getByRole('button', { name: t('feedback.nav') }).click();
      assert.equal(await dialog(page).getByRole('textbox', { name: t('feedback.message.bug') }).inputValue(), 'It crashed on start');
      assert.deepEqual(errors, []);
      await context.close();
    });
  });

  describe(`what's new (${lang})`, () => {
    test('after an update from 0.18.0 shows 0.19.0 to 0.19.2 once', async () => {
      const { page, context, errors } = await main(`lang=${lang}&page=heute&timers=0&appVersion=0.19.2`, '0.18.0');
      const notes = dialog(page);
      await notes.getByRole('heading', { name: t('whatsNew.titleSince') }).waitFor();
      await notes.getByText(t('whatsNew.range', { from: '0.18.0', to: '0.19.2' })).waitFor();
      const highlights = await notes.locator('.highlights > li').evaluateAll((items) => items.map((i) => i.dataset.item));
      assert.deepEqual(highlights, ['updates-about', 'popover-pinned']);
      const others = () => notes.locator('.others > li').evaluateAll((items) => items.map((i) => i.dataset.item));
      assert.deepEqual(await others(), ['sidebar-motion', 'settings-search-spacing', 'window-size-per-display']);
      await notes.getByText(t('whatsNew.fixes', { count: 2 })).waitFor();
      await shot(page, `whats-new-${lang}`);
      await notes.getByRole('button', { name: t('whatsNew.more', { count: 2 }) }).click();
      assert.deepEqual(await others(), ['sidebar-motion', 'settings-search-spacing', 'window-size-per-display', 'assistant-confirm', 'compact-nudges']);
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), LAST_SEEN), '0.18.0', 'seen only once closed');

      // The archive: every version, each with its own notes.
      await notes.getByRole('button', { name: t('whatsNew.archive') }).click();
      await notes.getByRole('heading', { name: t('whatsNew.archive') }).waitFor();
      const versions = (await notes.locator('.archive button').allTextContents()).map((v) => v.trim());
      assert.equal(versions[0], t('about.version', { version: '0.19.2' }));
      assert.equal(versions.at(-1), t('about.version', { version: '0.11.1' }));
      // The program's media service answers the pictures; the video stays out when it fails.
      await page.evaluate((png) => (window.__tavoDemo.overrides.whats_new_media = ({ file }) =>
        file.endsWith('.png') ? Array.from(atob(png), (c) => c.charCodeAt(0)) : Promise.reject('offline')), PIXEL);
      await notes.getByRole('button', { name: t('about.version', { version: '0.13.0' }), exact: true }).click();
      await notes.getByRole('heading', { name: t('whatsNew.title', { app: 'Tavo' }) }).waitFor();
      await notes.locator('[data-item=main-window]').waitFor();
      await until(page, () => window.__tavoDemo.calls.filter((c) => c.command === 'whats_new_media').length === 4);
      const media = (await calls(page, 'whats_new_media')).map((c) => c.args.file);
      const en = lang === 'en' ? '.en' : '';
      assert.deepEqual(media, [`hero-main-window${en}.mp4`, `main-window${en}.png`, `command-palette${en}.png`, `stop-time${en}.png`]);
      await until(page, () => [...document.querySelectorAll('[data-testid=whats-new] img')].filter((i) => i.src.startsWith('blob:') && i.complete && i.naturalWidth === 1).length === 3);
      assert.equal(await notes.locator('video').count(), 0);
      await shot(page, `whats-new-overview-${lang}`);
      await notes.getByRole('button', { name: t('whatsNew.back') }).click();
      await notes.getByRole('heading', { name: t('whatsNew.archive') }).waitFor();
      await notes.getByRole('button', { name: t('whatsNew.back') }).click();
      await notes.getByRole('heading', { name: t('whatsNew.titleSince') }).waitFor();

      await notes.getByRole('button', { name: t('whatsNew.continue'), exact: true }).click();
      await until(page, () => document.querySelector('[data-testid=whats-new]') === null);
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), LAST_SEEN), '0.19.2');
      await page.reload();
      await page.getByRole('heading', { level: 1 }).first().waitFor();
      await until(page, () => window.__tavoDemo.calls.some((c) => c.command === 'get_snapshot'));
      await page.clock.runFor(500);
      assert.equal(await page.locator('[data-testid=whats-new]').count(), 0);
      assert.deepEqual(errors, []);
      await context.close();
    });

    test('a first start without a record stores the version and shows nothing', async () => {
      const { page, context, errors } = await main(`lang=${lang}&page=heute&timers=0&appVersion=0.19.2`, null);
      await until(page, (key) => localStorage.getItem(key) === '0.19.2', LAST_SEEN);
      assert.equal(await page.locator('[data-testid=whats-new]').count(), 0);
      assert.equal((await calls(page, 'whats_new_from_swift')).length, 1);
      assert.deepEqual(errors, []);
      await context.close();
    });
  });
}
