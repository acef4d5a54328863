// Webhooks in the real `tavo` program under xvfb-run, driven through WebKitWebDriver, against
// the loopback HTTPS recorder of the tests reached through the automation seam: a webhook saved
// through the page API receives signed bodies of a timer's start and stop, the deliveries are
// listed as delivered, and the settings pane lists the webhook and sends a test delivery; a
// delivery the receiver refused waits as retrying and goes out when the program starts again.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeWorld, processAlive, waitFor, webdriver } from './harness.mjs';
import { byText, ok, openMain, setUpCatalog, shot, sql, startMain } from './program.mjs';

const { By } = webdriver;
const here = path.dirname(fileURLToPath(import.meta.url));
const HOST = 'hooks.tavo-test.example';
const SECRET = 'e2e-signing-secret';

// The recorder with a CA and a certificate for its name, made with the openssl program.
async function startRecorder(dir) {
  const at = (name) => path.join(dir, name);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: 'ignore' });
  fs.writeFileSync(at('server.ext'), `subjectAltName=DNS:${HOST}\nbasicConstraints=CA:FALSE\n`);
  openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', at('ca.key'),
    '-out', at('ca.pem'), '-days', '2', '-subj', '/CN=tavo e2e CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign');
  openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', at('server.key'),
    '-out', at('server.csr'), '-subj', `/CN=${HOST}`);
  openssl('x509', '-req', '-in', at('server.csr'), '-CA', at('ca.pem'), '-CAkey', at('ca.key'), '-CAcreateserial',
    '-out', at('server.pem'), '-days', '2', '-extfile', at('server.ext'));
  fs.writeFileSync(at('config.json'), '{}');
  const child = spawn('python3', [path.join(here, '..', '..', 'test-support', 'programs', 'https_recorder.py'),
    '--cert', at('server.pem'), '--key', at('server.key'), '--config', at('config.json'), '--log', at('log.jsonl')],
  { stdio: ['pipe', 'pipe', 'ignore'] });
  let said = '';
  child.stdout.on('data', (d) => (said += d));
  const port = await waitFor('the recorder to listen', () => Number(/^port (\d+)/.exec(said)?.[1]) || undefined);
  const requests = () => (fs.existsSync(at('log.jsonl')) ? fs.readFileSync(at('log.jsonl'), 'utf8') : '')
    .split('\n').filter(Boolean).map((line) => JSON.parse(line)).filter((r) => r.event === 'request');
  // The answers by path, as the recorder reads them for every request.
  const configure = (paths) => {
    fs.writeFileSync(at('config.next'), JSON.stringify(paths));
    fs.renameSync(at('config.next'), at('config.json'));
  };
  return { port, ca: at('ca.pem'), url: (p) => `https://${HOST}:${port}${p}`, requests, configure, stop: () => child.stdin.end() };
}

test('a saved webhook receives signed timer events, and the pane lists it and tests it', async (t) => {
  const world = makeWorld('webhooks');
  const recorder = await startRecorder(world.dir);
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
  const recorder = await startRecorder(world.dir);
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
  execFileSync('sqlite3', [first.db, 'UPDATE webhook_delivery SET next_retry_at = created_at']);
  recorder.configure({});
  const second = await startMain(t, 'webhooks-retry', 'page=heute', { world, env });
  assert.notEqual(second.pid, first.pid);
  await waitFor('the delivery delivered after the start', () => {
    const found = sql(second.db, 'SELECT status, attempts, response_code FROM webhook_delivery');
    return found.length === 1 && found[0].status === 'delivered' ? found : undefined;
  }, 30000);
  assert.equal(recorder.requests().filter((r) => r.path === '/hook').length, 2);
});
