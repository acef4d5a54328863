// The view host for the HTML view tests: a static server on 127.0.0.1 with the host page and
// the ext-apps bridge, and Debian's Chromium through playwright-core.

import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, 'node_modules');

export function serveHost() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file;
    if (url.pathname === '/host.html') file = path.join(here, 'view_host.html');
    else if (url.pathname.startsWith('/m/')) file = path.join(modules, decodeURIComponent(url.pathname.slice(3)));
    // A package's subpath ("zod/v4-mini") is its folder's index; redirected, so that the
    // module's own relative imports resolve from the file's real place.
    else if (url.pathname.startsWith('/package/')) {
      response.writeHead(302, { location: `/m/${url.pathname.slice(9)}/index.js` });
      response.end();
      return;
    }
    if (!file || !file.startsWith(here) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    const type = file.endsWith('.html') ? 'text/html; charset=utf-8' : 'text/javascript; charset=utf-8';
    response.writeHead(200, { 'content-type': type });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({ origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((done) => server.close(done)) });
  }));
}

export async function launchBrowser() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvo-views-'));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache'), XDG_DATA_HOME: path.join(home, '.local/share') };
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-crash-reporter', '--disable-breakpad'],
    env,
  });
  return { browser, close: async () => { await browser.close(); fs.rmSync(home, { recursive: true, force: true }); } };
}

// A host page with the view mounted; `requests` collects every request the view's frame makes.
export async function openView(browser, origin, html, { hostContext = {}, colorScheme = 'light' } = {}) {
  const context = await browser.newContext({ locale: 'en-US', timezoneId: 'Europe/Berlin', colorScheme, viewport: { width: 760, height: 960 } });
  const page = await context.newPage();
  const errors = [];
  const requests = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('request', (r) => { if (r.frame() !== page.mainFrame()) requests.push(r.url()); });
  await page.goto(`${origin}/host.html`);
  await page.waitForFunction(() => window.hostReady === true);
  await page.evaluate(([text, ctx]) => window.mountView(text, ctx), [html, hostContext]);
  const frame = page.frames().find((f) => f !== page.mainFrame());
  return {
    page, frame, errors, requests,
    send: (result) => page.evaluate((r) => window.sendResult(r), result),
    setContext: (ctx) => page.evaluate((c) => window.setContext(c), ctx),
    text: () => frame.locator('main').innerText(),
    close: () => context.close(),
  };
}

// Screenshots kept for a reader of the test run.
export async function keepScreenshot(page, name) {
  const folder = process.env.ZARVO_VIEW_ARTIFACTS;
  if (!folder) return;
  fs.mkdirSync(folder, { recursive: true });
  await page.screenshot({ path: path.join(folder, `${name}.png`), fullPage: true });
}
