// The page-test harness: a static server on 127.0.0.1 over the built page, and Chromium driven
// by playwright-core with a pinned clock, a fresh profile and screenshots kept as artefacts.
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium } from 'playwright-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.ttf': 'application/font-sfnt',
  '.svg': 'image/svg+xml',
};

// The production policy as the program configures it, so the page is tested under it.
export function productionPolicy() {
  const header = readFileSync(new URL('../../../app/include/tavo_app/process/config.hpp', import.meta.url), 'utf8');
  const start = header.indexOf('kProductionPolicy =');
  const body = header.slice(start, header.indexOf(';\n', start));
  return [...body.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]).join('');
}

export const ARTIFACTS = resolve(process.env.TAVO_E2E_ARTIFACTS ?? new URL('../../../build/e2e-artifacts', import.meta.url).pathname);

export function serve(root, policy = productionPolicy()) {
  const base = resolve(root);
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    let path = normalize(join(base, decodeURIComponent(url.pathname)));
    if (!path.startsWith(base)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (statSync(path).isDirectory()) path = join(path, 'index.html');
      const body = readFileSync(path);
      const headers = { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' };
      if (extname(path) === '.html' && policy) headers['content-security-policy'] = policy;
      res.writeHead(200, headers);
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((ok) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      ok({ origin: `http://127.0.0.1:${port}`, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

// The browser gets a fresh home and XDG folders, so nothing lands in the real home.
export async function launch() {
  const home = mkdtempSync(join(tmpdir(), 'tavo-pages-'));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, '.config'), XDG_CACHE_HOME: join(home, '.cache'), XDG_DATA_HOME: join(home, '.local/share') };
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-crash-reporter', '--disable-breakpad'],
    env,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(home, { recursive: true, force: true });
  };
  return browser;
}

// A page with a fresh context: its own storage, a fixed time zone and locale, the clock
// pinned at `time` and moving only when the test says so. `storage` is put into the page's
// local storage before its first start only, so a reload finds what the page kept.
export async function openPage(browser, origin, query, { time, locale = 'en-US', colorScheme = 'dark', width = 1280, height = 820, storage } = {}) {
  const context = await browser.newContext({ locale, timezoneId: 'Europe/Berlin', colorScheme, viewport: { width, height } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript(() =>
    document.addEventListener('securitypolicyviolation', (e) => console.error(`policy refused ${e.blockedURI} (${e.violatedDirective})`)),
  );
  page.on('console', (m) => m.type() === 'error' && !m.text().startsWith('Failed to load resource') && errors.push(m.text()));
  page.on('response', (r) => r.status() >= 400 && !r.url().endsWith('/favicon.ico') && errors.push(`${r.status()} ${r.url()}`));
  if (storage) {
    await page.addInitScript((entries) => {
      if (sessionStorage.getItem('tavo-test-seeded')) return;
      sessionStorage.setItem('tavo-test-seeded', '1');
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
  }
  const pinned = time ?? new Date('2026-03-05T14:37:00+01:00');
  // Installed well before the pinned time: on a loaded machine more than a second can pass
  // before the pause, and a pause in the clock's past is refused.
  await page.clock.install({ time: new Date(pinned.getTime() - 60_000) });
  await page.clock.pauseAt(pinned);
  await page.goto(`${origin}/index.html?${query}`);
  return { page, context, errors };
}

export async function shot(page, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  // The pinned clock drives animation frames too: two frames before the picture.
  await page.clock.runFor(40);
  // Layers fade in; the picture shows what stays on screen, not a frame of the fade.
  await page.evaluate(() => Promise.race([
    Promise.all(document.getAnimations()
      .filter((a) => a.effect?.getTiming().iterations !== Infinity)
      .map((a) => a.finished.catch(() => undefined))),
    new Promise((resolve) => setTimeout(resolve, 2000)),
  ]));
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`) });
}

export function calls(page, command) {
  return page.evaluate((c) => window.__tavoDemo.calls.filter((x) => !c || x.command === c), command);
}

// Waits for a condition in the page with a deadline, polling from the test's side: the page's
// own timers stand still under the pinned clock.
export async function until(page, fn, arg, timeout = 10_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > deadline) throw new Error(`condition not met within ${timeout} ms: ${fn}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Waits until the page has sent `command` at least `n` times.
export const waitCalls = (page, command, n) =>
  until(page, ([c, k]) => window.__tavoDouble.calls.filter((x) => x.command === c).length >= k, [command, n]);

// The page's own text catalogues and the kit's, by language, to check texts as shown.
const catalogue = (name) => JSON.parse(readFileSync(new URL(`../../locales/${name}`, import.meta.url), 'utf8'));
export const TEXTS = { en: catalogue('en.json'), de: catalogue('de.json') };
export const KIT = { en: catalogue('zarvo-ui/en.json'), de: catalogue('zarvo-ui/de.json') };
