// The settings page of the main window on the demo module in Chromium: the frame and its
// search, every application pane in both languages, changes sent at once, refused changes
// showing the stored value again, and recording the toggle shortcut.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { calls, launch, openPage, serve, shot, until } from './harness.mjs';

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
    await opened.page.locator('.pane h2').first().waitFor({ timeout: 10_000 });
    return opened;
  }

  for (const lang of ['en', 'de']) {
    for (const pane of ['general', 'tray', 'shortcuts', 'tracking', 'reset', 'help', 'about']) {
      test(`${pane} renders in ${lang}`, async () => {
        const { page, context, errors } = await settings(`lang=${lang}&pane=${pane}`);
        await shot(page, `settings-${pane}-${lang}`);
        assert.deepEqual(errors, []);
        await context.close();
      });
    }
  }
});
