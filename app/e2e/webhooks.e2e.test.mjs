// Webhooks in the real `tavo` program under xvfb-run, driven through WebKitWebDriver, against
// the loopback HTTPS recorder of the tests reached through the automation seam: a webhook saved
// through the page API receives signed bodies of a timer's start and stop, the deliveries are
// listed as delivered, and the settings pane lists the webhook and sends a test delivery; a
// delivery the receiver refused waits as retrying and goes out when the program starts again.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import { makeWorld, processAlive, waitFor, webdriver } from './harness.mjs';
import { byText, ok, openMain, setUpCatalog, shot, sql, startMain } from './program.mjs';
import { startRecorder } from './recorder.mjs';

const { By } = webdriver;
const HOST = 'hooks.tavo-test.example';
const SECRET = 'e2e-signing-secret';

test('a saved webhook receives signed timer events, and the pane lists it and tests it', async (t) => {
  const world = makeWorld('webhooks');
  const recorder = await startRecorder(world.dir, HOST);
  t.after(() => recorder.stop());
  const { driver } = await startMain(t, 'webhooks', 'page=heute', {
    world, env: { TAVO_TEST_DESTINATIONS: `${HOST}=127.0.0.1`, TAVO_TEST_CA_FILE: recorder.ca },
  });

  const { projectId } = await setUpCatalog(driver);
  const webhookId = await ok(driver, 'save_webhook', {
    input: {
      name: 'Recorder', url: recorder.url('/hook'), isActive: true, secret: SECRET, retryAttempts: 3, timeoutMs: 10000,
      events: ['time_entry_started', 'time_entry_stopped', 'time_entry_created'],
    },
  });
  const timerId = await ok(driver, 'start_timer', {
    request: { projectId, description: 'Webhook check', mode: 'replace', backdateToUntracked: false, source: 'panel' },
  });
  await ok(driver, 'stop_timer', { entryId: timerId });

  const hooks = () => recorder.requests().filter((r) => r.path === '/hook');
  await waitFor('the start and stop at the receiver', () => {
    const events = hooks().map((r) => JSON.parse(Buffer.from(r.body_b64, 'base64').toString('utf8')).event);
    return events.includes('time_entry_started') && events.includes('time_entry_stopped');
  });
  for (const request of hooks()) {
    const body = Buffer.from(request.body_b64, 'base64');
    const expected = `sha256=${crypto.createHmac('sha256', SECRET).update(body).digest('hex')}`;
    assert.equal(request.headers['x-webhook-signature'], expected, 'signed over the bytes received');
    assert.equal(JSON.parse(body.toString('utf8')).data.id, timerId);
  }
  const deliveries = await waitFor('the deliveries recorded as delivered', async () => {
    const rows = await ok(driver, 'list_webhook_deliveries', { webhookId, limit: 50 });
    return rows.length >= 2 && rows.every((d) => d.status === 'delivered') ? rows : undefined;
  });
  assert.ok(deliveries.every((d) => d.responseCode === 200), JSON.stringify(deliveries));
  const listed = await ok(driver, 'list_webhooks');
  assert.equal(listed.length, 1);
  assert.equal(listed[0].hasSecret, true);
  assert.ok(!JSON.stringify(listed).includes(SECRET), 'the secret never reaches the page');

  // The pane: the webhook's row, its editor and a test delivery.
  await openMain(driver, 'page=einstellungen&pane=webhooks');
  await waitFor('the webhooks pane', async () => (await driver.findElements(By.css('[data-testid=webhooks-pane]'))).length > 0);
  const row = await byText(driver, '[data-testid=webhook-row] button', 'Recorder');
  await row.click();
  await waitFor('the editor', async () => (await driver.findElements(By.css('[data-testid=webhook-editor]'))).length > 0);
  await shot(driver, 'settings-webhooks');
  const sample = await byText(driver, '[data-testid=webhook-editor] button', 'Send sample', { exact: true });
  await sample.click();
  const line = await waitFor('the test result', async () => {
    const found = await driver.findElements(By.css('[data-testid=webhook-test-result]'));
    return found.length > 0 ? found[0].getText() : undefined;
  });
  assert.equal(line, 'Success (200)');
  const test = recorder.requests().at(-1);
  assert.equal(test.path, '/hook');
  assert.equal(JSON.parse(Buffer.from(test.body_b64, 'base64').toString('utf8')).event, 'test');
  assert.equal(test.headers['x-webhook-signature'], undefined, 'a test is not signed');
});

test('a delivery the receiver refused is retried when the program starts again', async (t) => {
  const world = makeWorld('webhooks-retry');
  const recorder = await startRecorder(world.dir, HOST);
  t.after(() => recorder.stop());
  recorder.configure({ '/hook': { status: 500 } });
  const env = { TAVO_TEST_DESTINATIONS: `${HOST}=127.0.0.1`, TAVO_TEST_CA_FILE: recorder.ca };
  const first = await startMain(t, 'webhooks-retry', 'page=heute', { world, env });
  const { projectId } = await setUpCatalog(first.driver);
  await ok(first.driver, 'save_webhook', {
    input: { name: 'Flaky', url: recorder.url('/hook'), isActive: true, secret: null, retryAttempts: 3, timeoutMs: 10000, events: ['time_entry_started'] },
  });
  await ok(first.driver, 'start_timer', {
    request: { projectId, description: 'Retry check', mode: 'replace', backdateToUntracked: false, source: 'panel' },
  });
  const rows = () => sql(first.db, 'SELECT status, attempts, response_code FROM webhook_delivery');
  await waitFor('the refused delivery waiting to be retried', () => {
    const found = rows();
    return found.length === 1 && found[0].status === 'retrying' ? found : undefined;
  });
  assert.deepEqual(rows(), [{ status: 'retrying', attempts: 1, response_code: 500 }]);

  // The program ends; its retry time is brought forward and the receiver takes it now.
  process.kill(first.pid, 'SIGTERM');
  await waitFor('the program to end', () => !processAlive(first.pid), 30000);
  execFileSync('sqlite3', ['-cmd', '.timeout 10000', first.db, 'UPDATE webhook_delivery SET next_retry_at = created_at']);
  recorder.configure({});
  const second = await startMain(t, 'webhooks-retry', 'page=heute', { world, env });
  assert.notEqual(second.pid, first.pid);
  await waitFor('the delivery delivered after the start', () => {
    const found = sql(second.db, 'SELECT status, attempts, response_code FROM webhook_delivery');
    return found.length === 1 && found[0].status === 'delivered' ? found : undefined;
  }, 30000);
  assert.equal(recorder.requests().filter((r) => r.path === '/hook').length, 2);
});
