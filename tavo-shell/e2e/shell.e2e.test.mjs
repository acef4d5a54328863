// End-to-end tests of the shell in the real engine: the shell test host is started by
// WebKitWebDriver (automation) or directly, under the X server that xvfb-run provides.
// SHELL_TEST_HOST names the program, SHELL_E2E_ARTIFACTS the folder for screenshots.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Builder, By, until } from 'selenium-webdriver';

const HOST = process.env.SHELL_TEST_HOST;
const ARTIFACTS = process.env.SHELL_E2E_ARTIFACTS ?? path.join(os.tmpdir(), 'shell-e2e-artifacts');
assert.ok(HOST && fs.existsSync(HOST), 'SHELL_TEST_HOST must name the built test host');
fs.mkdirSync(ARTIFACTS, { recursive: true });

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitFor(what, condition, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

function processAlive(pid) {
  try { process.kill(pid, 0); return true; } catch { return false; }
}

// One isolated world per program start: its own runtime folder (single-instance lock and
// socket) and its own event log.
function makeWorld(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `shell-e2e-${name}-`));
  fs.chmodSync(dir, 0o700);
  const log = path.join(dir, 'host.log');
  const env = { ...process.env, XDG_RUNTIME_DIR: dir, SHELL_TEST_HOST_LOG: log };
  delete env.WEBKIT_INSPECTOR_SERVER;
  delete env.WEBKIT_INSPECTOR_HTTP_SERVER;
  const lines = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
  return { dir, log, env, lines };
}

function hostPid(world) {
  const line = world.lines().find((l) => l.startsWith('pid '));
  return line ? Number(line.split(' ')[1]) : undefined;
}

function run(cmd, args, options) {
  return new Promise((resolve) => {
    const child = spawn(cmd, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('exit', (code, signal) => resolve({ code, signal, output }));
  });
}

// Waits two animation frames, so a screenshot shows the current page and not an old frame.
async function settle(driver) {
  await driver.executeAsyncScript('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
}

const world = makeWorld('driven');
let driverProcess;
let driver;

before(async () => {
  const port = await freePort();
  driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env: world.env, stdio: 'ignore' });
  await waitFor('the WebDriver port', () => canConnect(port));
  const capabilities = {
    browserName: 'tavo-shell-test-host',
    'webkitgtk:browserOptions': { binary: HOST, args: ['--automation'] },
  };
  // Session creation hangs silently when the program never connects; give it a deadline.
  const session = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
  driver = await Promise.race([
    session,
    new Promise((_, reject) => setTimeout(() => reject(new Error('no WebDriver session within 20 s')), 20000)),
  ]);
  await waitFor('both pages ready', () => world.lines().includes('page main ready=main') && world.lines().includes('page mini ready=mini'));
});

after(async () => {
  const pid = hostPid(world);
  // Ending the driver leaves the program running, so the program is ended by its pid.
  if (pid && processAlive(pid)) process.kill(pid, 'SIGKILL');
  if (driverProcess) driverProcess.kill('SIGTERM');
});

test('a page in the main window calls a command through the page API and shows the result', async () => {
  await driver.wait(until.elementTextIs(await driver.findElement(By.id('echo')), 'hello from main (main)'), 10000);
  assert.equal(await driver.findElement(By.id('label')).getText(), 'main');
  assert.equal(await driver.findElement(By.id('main-only')).getText(), 'admitted');
  await settle(driver);
  fs.writeFileSync(path.join(ARTIFACTS, 'main-window.png'), await driver.takeScreenshot(), 'base64');
});

test('the page policy keeps inline script from running', () => {
  assert.ok(world.lines().includes('page main inline=blocked'));
});

test('a page in the mini window is refused a command the access table does not grant it', async () => {
  assert.ok(world.lines().includes('page mini main-only=refused: Command test_main_only not allowed by ACL'));
  const handles = await driver.getAllWindowHandles();
  if (handles.length > 1) {
    const main = await driver.getWindowHandle();
    for (const handle of handles) {
      if (handle === main) continue;
      await driver.switchTo().window(handle);
      if ((await driver.findElement(By.id('label')).getText()) !== 'mini') continue;
      assert.equal(await driver.findElement(By.id('main-only')).getText(), 'refused: Command test_main_only not allowed by ACL');
      assert.equal(await driver.findElement(By.id('echo')).getText(), 'hello from mini (mini)');
      await settle(driver);
      fs.writeFileSync(path.join(ARTIFACTS, 'mini-window.png'), await driver.takeScreenshot(), 'base64');
    }
    await driver.switchTo().window(main);
  }
});

test('a second start hands its arguments and working folder to the first and exits 0', async () => {
  const cwd = fs.mkdtempSync(path.join(world.dir, 'cwd-'));
  const second = await run(HOST, ['shelltest://open/item?x=1'], { env: world.env, cwd });
  assert.equal(second.code, 0, second.output);
  await waitFor('the handover', () => world.lines().includes(`second-instance args=["shelltest://open/item?x=1"] cwd=${cwd}`));
  assert.ok(world.lines().includes('deep-link shelltest://open/item?x=1'));
  // The page of the first instance hears of it too.
  await driver.wait(until.elementTextIs(await driver.findElement(By.id('events')), '{"args":["shelltest://open/item?x=1"]}'), 10000);
});

test('shell operations reach their plugin, and only where the table grants them', () => {
  const lines = world.lines();
  assert.ok(lines.includes('page main clipboard=copied in main'));
  assert.ok(lines.includes('page main version=1.2.3'));
  assert.ok(lines.includes('page mini clipboard=refused: Command plugin:clipboard-manager|write_text not allowed by ACL'));
  assert.ok(lines.includes('page mini version=1.2.3'));
});

test('a page on any other origin has no page API and its calls are refused', async () => {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>elsewhere</title><p id="x">elsewhere</p>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  try {
    await driver.get(`http://127.0.0.1:${server.address().port}/`);
    await driver.wait(until.elementLocated(By.id('x')), 10000);
    assert.equal(await driver.executeScript('return typeof window.__tavoShell'), 'undefined');
    // The message channel itself is visible to every page of the view; the shell refuses it.
    const answer = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavoShell;
      if (!h) { done('no channel'); return; }
      h.postMessage(JSON.stringify({ cmd: 'test_echo', args: { text: 'x' } })).then(done, (e) => done('error ' + e));`);
    assert.ok(answer === 'no channel' || JSON.parse(answer).error === 'Command test_echo not allowed by ACL', answer);
  } finally {
    server.close();
  }
});

test('kill -TERM ends the program through its exit path with code 0', async () => {
  const pid = hostPid(world);
  assert.ok(pid && processAlive(pid));
  process.kill(pid, 'SIGTERM');
  await waitFor('the program to end', () => !processAlive(pid));
  const lines = world.lines();
  assert.ok(lines.includes('signal TERM'));
  assert.ok(lines.includes('loop ended'));
  assert.equal(lines.at(-1), 'exit 0');
  // The single-instance socket is gone with it.
  assert.ok(!fs.existsSync(path.join(world.dir, 'app.quabil.tavo-shell-test-host.sock')));
});

test('without automation the inspector variables are removed, so no inspector port opens', async () => {
  const direct = makeWorld('inspector');
  const port = await freePort();
  direct.env.WEBKIT_INSPECTOR_HTTP_SERVER = `127.0.0.1:${port}`;
  const child = spawn(HOST, [], { env: direct.env, stdio: 'ignore' });
  try {
    await waitFor('the page', () => direct.lines().includes('page main ready=main'));
    assert.equal(await canConnect(port), false);
  } finally {
    child.kill('SIGTERM');
  }
});

test('with automation the inspector variables stay, so the same check would see a port', async () => {
  const direct = makeWorld('inspector-automation');
  const port = await freePort();
  direct.env.WEBKIT_INSPECTOR_HTTP_SERVER = `127.0.0.1:${port}`;
  const child = spawn(HOST, ['--automation'], { env: direct.env, stdio: 'ignore' });
  try {
    await waitFor('the page', () => direct.lines().includes('page main ready=main'));
    await waitFor('the inspector port', () => canConnect(port), 5000);
  } finally {
    child.kill('SIGTERM');
  }
});
