// The feedback and what's-new dialogs in the real `tavo` program under xvfb-run, driven through
// WebKitWebDriver: a feedback typed into the dialog reaches the feedback service (the loopback
// HTTPS recorder on the service's own name and port, in a network namespace of the test's own,
// reached through the automation seam); and after an update from 0.18.0 the main window shows
// the notes of 0.19.0 to 0.19.2 once, in German.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeWorld, settle, waitFor, webdriver } from './harness.mjs';
import { byText, ok, openMain, shot, startMain } from './program.mjs';
import { startRecorder } from './recorder.mjs';

const { By } = webdriver;
const LAST_SEEN = 'zarvo.whatsNew.tavo.lastSeen';
const service = new URL(process.env.TAVO_FEEDBACK_ENDPOINT ?? 'https://feedback.tavo.invalid');

const present = async (driver, css) => (await driver.findElements(By.css(css))).length > 0;
const lastSeen = (driver) => driver.executeScript('return localStorage.getItem(arguments[0]);', LAST_SEEN);

test('a feedback sent from the dialog reaches the feedback service', { skip: !process.env.TAVO_TEST_NETNS && 'needs a network namespace' }, async (t) => {
  const world = makeWorld('feedback');
  const recorder = await startRecorder(world.dir, service.hostname, { port: Number(service.port || 443) });
  t.after(() => recorder.stop());
  const { driver } = await startMain(t, 'feedback', 'page=heute', {
    world, env: { TAVO_TEST_DESTINATIONS: `${service.hostname}=127.0.0.1`, TAVO_TEST_CA_FILE: recorder.ca },
  });

  await (await byText(driver, 'nav button', 'Feedback', { exact: true })).click();
  await waitFor('the feedback dialog', () => present(driver, '[data-testid=feedback-dialog]'));
  const message = await driver.findElement(By.css('[data-testid=feedback-dialog] textarea'));
  assert.equal(await driver.executeScript('return document.activeElement === arguments[0];', message), true, 'the message has the focus');
  await message.sendKeys('  The export dialog forgets the folder.  ');
  await driver.findElement(By.css('[data-testid=feedback-dialog] input[type=email]')).sendKeys('me@example.com');
  await shot(driver, 'feedback-dialog');
  await (await byText(driver, '[role=dialog] button', 'Send', { exact: true })).click();

  const [report] = await waitFor('the report at the service', () => {
    const found = recorder.requests().filter((r) => r.path === '/v1/feedback');
    return found.length > 0 ? found : undefined;
  });
  assert.equal(report.method, 'POST');
  const body = JSON.parse(Buffer.from(report.body_b64, 'base64').toString('utf8'));
  assert.equal(body.kind, 'bug');
  assert.equal(body.message, 'The export dialog forgets the folder.');
  assert.equal(body.email, 'me@example.com');
  assert.equal(body.version, '0.19.2');
  assert.match(body.system, /^Tavo 0\.19\.2 \(.+\) · Linux( \((X11|Wayland)\))?$/);
  assert.equal(body.logs, undefined, 'no logs unless asked for');
  await byText(driver, '.zr-toast-region', 'Thank you! It arrived');
  await waitFor('the dialog to close', async () => !(await present(driver, '[data-testid=feedback-dialog]')));
  await shot(driver, 'feedback-sent');
});

test('a stored 0.18.0 shows the notes of 0.19.0 to 0.19.2 after a reload, once', async (t) => {
  const { driver } = await startMain(t, 'whats-new', 'page=heute');
  await ok(driver, 'update_settings', { patch: { language: 'de' } });
  await waitFor('the window in German', async () => (await driver.executeScript('return document.documentElement.lang;')) === 'de');
  // A first start keeps its own version as seen and shows nothing.
  await waitFor('the running version seen', async () => (await lastSeen(driver)) === '0.19.2');
  assert.equal(await present(driver, '[data-testid=whats-new]'), false);

  await driver.executeScript('localStorage.setItem(arguments[0], "0.18.0");', LAST_SEEN);
  await openMain(driver, 'page=heute');
  await waitFor('the notes', () => present(driver, '[data-testid=whats-new]'), 30000);
  await byText(driver, '[role=dialog] h2', 'Neu seit deinem letzten Update', { exact: true });
  await byText(driver, '[role=dialog]', 'Von 0.18.0 auf 0.19.2');
  const items = await driver.executeScript(
    "return [...document.querySelectorAll('[data-testid=whats-new] li[data-item]')].map((li) => li.dataset.item);");
  assert.deepEqual(items, ['updates-about', 'popover-pinned', 'sidebar-motion', 'settings-search-spacing', 'window-size-per-display']);
  await byText(driver, '[data-testid=whats-new]', 'Fehler behoben: 2');
  await shot(driver, 'whats-new-de');
  assert.equal(await lastSeen(driver), '0.18.0', 'seen once closed');

  await (await byText(driver, '[role=dialog] button', 'Weiter', { exact: true })).click();
  await waitFor('the notes to close', async () => !(await present(driver, '[data-testid=whats-new]')));
  assert.equal(await lastSeen(driver), '0.19.2');
  await openMain(driver, 'page=heute');
  await waitFor('the day on screen', async () => (await driver.executeScript("return document.querySelector('.subtitle')?.textContent ?? '';")).includes('erfasst'), 30000);
  await settle(driver);
  assert.equal(await present(driver, '[data-testid=whats-new]'), false, 'shown once');
});
