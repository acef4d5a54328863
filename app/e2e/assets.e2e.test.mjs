// The program's windows load the built page from the embedded assets, in the real engine
// under xvfb-run, driven through WebKitWebDriver. TAVO_PROGRAM names the program,
// TAVO_CONFIG_HEADER the header with the configured policy, TAVO_E2E_ARTIFACTS the screenshot folder.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { webdriver, waitFor, makeWorld, settle, startDriven } from './harness.mjs';

const { By, until } = webdriver;

const PROGRAM = process.env.TAVO_PROGRAM;
// The configured policy, as the program's configuration header spells it.
const POLICY = (() => {
  const header = fs.readFileSync(process.env.TAVO_CONFIG_HEADER ?? '', 'utf8');
  const literal = /kProductionPolicy =((?:\s*"[^"]*")+);/.exec(header);
  return literal ? [...literal[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]).join('') : undefined;
})();
const ARTIFACTS = process.env.TAVO_E2E_ARTIFACTS ?? path.join(os.tmpdir(), 'tavo-e2e-artifacts');
assert.ok(PROGRAM && fs.existsSync(PROGRAM), 'TAVO_PROGRAM must name the built program');
assert.ok(POLICY, 'TAVO_CONFIG_HEADER must name the header with the configured policy');
fs.mkdirSync(ARTIFACTS, { recursive: true });

const ORIGIN = 'tavoapp://localhost';
const world = makeWorld('assets');
let driver;
let driverProcess;
const handles = {};

before(async () => {
  ({ driver, driverProcess } = await startDriven(PROGRAM, world, ['--automation']));
  // Under automation each window opens on the test page, which names its label.
  await waitFor('the main and mini windows', async () => {
    for (const handle of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(handle);
      const label = await driver.findElement(By.id('label')).getText().catch(() => '');
      if (label && label !== '?') handles[label] = handle;
    }
    return handles.main && handles.mini;
  }, 30000);
});

after(async () => {
  if (driver) await driver.quit().catch(() => {});
  if (driverProcess) driverProcess.kill('SIGTERM');
});

async function openPage(label, address = `${ORIGIN}/index.html`) {
  await driver.switchTo().window(handles[label]);
  await driver.get(address);
}

test('the main window loads the main view from the embedded page', async () => {
  await openPage('main');
  await driver.wait(until.elementLocated(By.css('.frame main.content')), 30000);
  await settle(driver);
  fs.writeFileSync(path.join(ARTIFACTS, 'tavo-embedded-main.png'), await driver.takeScreenshot(), 'base64');
  // The engine keeps no resource timing for a custom scheme: the page's script and style
  // elements (the view's chunks are preloaded through such elements) name what it loaded.
  const resources = await driver.executeScript(
    "return [...document.querySelectorAll('script[src], link[href]')].map((e) => e.src || e.href).concat([location.href]);");
  assert.ok(resources.length > 2, 'the page loaded its scripts and styles');
  for (const address of resources) assert.ok(address.startsWith(`${ORIGIN}/`), `${address} stays on the asset origin`);
});

test('the page is served under the configured policy', async () => {
  await openPage('main');
  // The policy allows no fetch of the page's own origin, so a fetch shows the policy in force
  // in the violation it reports.
  const header = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    document.addEventListener('securitypolicyviolation', (e) => done(e.originalPolicy), { once: true });
    fetch('/index.html').then(() => done('fetched'), () => {});
    setTimeout(() => done('no violation reported'), 10000);`);
  assert.equal(header, POLICY);
});

test('every font face loads under the served policy', async () => {
  await openPage('main');
  await driver.wait(until.elementLocated(By.css('.frame')), 30000);
  const faces = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const faces = [...document.fonts];
    Promise.allSettled(faces.map((f) => f.load())).then(() =>
      done(faces.map((f) => ({ family: f.family, weight: f.weight, status: f.status }))));`);
  assert.equal(faces.length, 8, JSON.stringify(faces));
  for (const face of faces) assert.equal(face.status, 'loaded', JSON.stringify(face));
  assert.deepEqual(new Set(faces.map((f) => f.family.replaceAll('"', ''))), new Set(['Sora', 'Syne']));
});

test('the mini window loads its own view from the same page', async () => {
  await openPage('mini');
  await driver.wait(until.elementLocated(By.css('[data-view="mini"]')), 30000);
  assert.equal((await driver.findElements(By.css('.frame main.content'))).length, 0);
});

test('an inline script runs only with its digest in the served policy', async () => {
  await openPage('main', `${ORIGIN}/test/csp.html`);
  await driver.wait(until.elementTextIs(await driver.findElement(By.id('inline')), 'ran'), 15000);
  await openPage('main', `${ORIGIN}/test/csp-undigested.html`);
  const refused = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done(document.getElementById('inline').textContent)));`);
  assert.equal(refused, 'blocked');
});

test('a page on another origin has no page API', async () => {
  await openPage('main', 'about:blank');
  const api = await driver.executeScript("return typeof window.__tavoShell + ' ' + location.href;");
  assert.equal(api, 'undefined about:blank');
});
