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
import { freshHome } from '../../test-support/js/fresh_home.mjs';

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

async function waitFor(what, condition, timeoutMs = 30000) {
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

// One isolated world per program start: a fresh home with its own XDG folders (its runtime
// folder holds the single-instance lock and socket), its own event log, and a stand-in for the
// desktop's web browser that writes down every address it is handed.
function makeWorld(name) {
  const { dir, env, folders } = freshHome(`shell-e2e-${name}`);
  const log = path.join(dir, 'host.log');
  const opened = path.join(dir, 'opened.txt');
  const handler = path.join(dir, 'browser.sh');
  fs.writeFileSync(handler, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${opened}'; done\n`, { mode: 0o700 });
  const applications = path.join(folders.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(applications, { recursive: true });
  fs.writeFileSync(path.join(applications, 'test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${handler} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`);
  fs.writeFileSync(path.join(folders.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=test-browser.desktop\nx-scheme-handler/https=test-browser.desktop\n');
  const release = path.join(dir, 'release-slow-page');
  Object.assign(env, {
    SHELL_TEST_HOST_LOG: log,
    SHELL_TEST_HOST_RELEASE: release,
  });
  const lines = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
  const openedUrls = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
  return { dir, log, env, folders, lines, openedUrls, release };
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

// Runs an async script in the page of the window that shows the label.
async function inWindow(label, script, ...args) {
  const handle = await waitFor(`the ${label} window`, async () => {
    for (const h of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(h);
      const text = await driver.findElement(By.id('label')).getText().catch(() => '');
      if (text === label) return h;
    }
    return undefined;
  });
  await driver.switchTo().window(handle);
  return driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; (async () => { ${script} })().then(done, (e) => done('error ' + e));`, ...args);
}

async function withServer(fn) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>elsewhere</title><p id="x">elsewhere</p>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  try {
    return await fn(`http://127.0.0.1:${server.address().port}`, requests);
  } finally {
    server.close();
  }
}

const readyCount = (label) => world.lines().filter((l) => l === `page ${label} ready=${label}`).length;

test('a link to another origin goes to the opener and never loads in the window', async () => {
  await withServer(async (origin, requests) => {
    await inWindow('main', `
      for (const [id, href, target] of arguments[0]) {
        const a = document.createElement('a');
        a.id = id; a.href = href; a.textContent = id; if (target) a.target = target;
        a.style.display = 'block';
        document.body.append(a);
      }`, [['clicked', `${origin}/clicked`], ['blank', `${origin}/blank`, '_blank']]);
    await driver.findElement(By.id('clicked')).click();
    await waitFor('the clicked link at the opener', () => world.openedUrls().includes(`${origin}/clicked`));
    // A scripted load is refused without leaving the program; a link with a target goes out.
    await driver.executeScript(`location.href = arguments[0];`, `${origin}/scripted`);
    await driver.findElement(By.id('blank')).click();
    await waitFor('the _blank link at the opener', () => world.openedUrls().includes(`${origin}/blank`));
    assert.deepEqual(requests, [], 'the window loaded nothing of the other origin');
    assert.ok(!world.openedUrls().includes(`${origin}/scripted`));
    assert.equal(await driver.findElement(By.id('label')).getText(), 'main');
    assert.match(await driver.getCurrentUrl(), /^tavoapp:\/\/localhost\//);
    assert.equal((await driver.getAllWindowHandles()).length, 2, 'no window was made for the link');
  });
});

test('a page of another origin has no page API and every call of it is refused', async () => {
  const before = readyCount('main');
  await driver.get('about:blank');
  assert.equal(await driver.executeScript('return typeof window.__tavoShell'), 'undefined');
  // The message channel itself is visible to every page of the view; the shell refuses it.
  const answer = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavoShell;
    if (!h) { done('no channel'); return; }
    h.postMessage(JSON.stringify({ cmd: 'test_probe', args: {} })).then(done, (e) => done('error ' + e));`);
  assert.equal(JSON.parse(answer).error, 'Command test_probe not allowed by ACL', answer);
  assert.ok(world.lines().includes('access test_probe main about:blank remote'));
  await driver.get('tavoapp://localhost/index.html');
  await waitFor('the page again', () => readyCount('main') > before);
});

test('a page mid-navigation to the asset origin still speaks as itself', async () => {
  const before = readyCount('main');
  await driver.get('about:blank');
  // The empty page asks all the time while the window loads a page of the asset origin that
  // the host holds back until the test lets it go (the view's own address names that page
  // from the start of the load).
  await driver.executeScript(`
    const h = window.webkit.messageHandlers.tavoShell;
    setInterval(() => h.postMessage(JSON.stringify({ cmd: 'test_probe', args: {} })).catch(() => {}), 20);`);
  const navigation = driver.get('tavoapp://localhost/slow.html');
  await waitFor('the held page', () => world.lines().includes('asset slow.html requested'));
  const from = world.lines().indexOf('asset slow.html requested');
  const probesAfter = () => world.lines().slice(from).filter((l) => l.startsWith('access test_probe main '));
  await waitFor('calls during the navigation', () => probesAfter().length >= 5);
  fs.writeFileSync(world.release, '');
  await navigation;
  await waitFor('the held page to show', () => readyCount('main') > before);
  const during = probesAfter();
  // Until the held page commits, the caller is the empty page, never the page being requested.
  assert.ok(during.length >= 5 && during.every((l) => l === 'access test_probe main about:blank remote'), during.join('\n'));
  await driver.get('tavoapp://localhost/index.html');
  await waitFor('the page again', () => readyCount('main') > before + 1);
});

test('a page cannot emit the events of native code, nor send to another window', async () => {
  const answer = await inWindow('mini', `
    const shell = window.__tavoShell;
    const outcome = async (p) => { try { await p; return 'ok'; } catch (e) { return 'refused: ' + e; } };
    return [
      await outcome(shell.invoke('plugin:event|emit', { event: 'tavo://snapshot', payload: { forged: true } })),
      await outcome(shell.invoke('plugin:event|emit_to', { target: 'mini', event: 'tavo://snapshot', payload: {} })),
      await outcome(shell.invoke('plugin:event|emit_to', { target: 'main', event: 'test://ping', payload: 'to main' })),
      await outcome(shell.invoke('plugin:event|emit', { event: 'test://ping', payload: 'everyone' })),
    ];`);
  assert.deepEqual(answer, [
    'refused: event tavo://snapshot is sent only by the application',
    'refused: event tavo://snapshot is sent only by the application',
    'refused: Command plugin:event|emit_to not allowed by ACL',
    'ok',
  ]);
  // Events reach the pages in the order they were sent: once the broadcast is heard, the
  // refused ones would have been heard before it.
  await waitFor('the broadcast in main', () => world.lines().includes('page main heard=test://ping "everyone"'));
  const heard = world.lines().filter((l) => l.startsWith('page main heard='));
  assert.deepEqual(heard, ['page main heard=test://ping "everyone"']);
});

test('a page moves and sizes its own window only, with numbers in range', async () => {
  const mainHandle = await waitFor('main', async () => {
    for (const h of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(h);
      if ((await driver.findElement(By.id('label')).getText().catch(() => '')) === 'main') return h;
    }
    return undefined;
  });
  await driver.switchTo().window(mainHandle);
  const mainRect = await driver.manage().window().getRect();
  const answer = await inWindow('mini', `
    const shell = window.__tavoShell;
    const outcome = async (p) => { try { await p; return 'ok'; } catch (e) { return 'refused: ' + e; } };
    return [
      await outcome(shell.invoke('plugin:window|set_position', { label: 'main', x: 3, y: 3 })),
      await outcome(shell.invoke('plugin:window|set_size', { label: 'main', width: 200, height: 150 })),
      await outcome(shell.invoke('plugin:window|set_size', { width: 1e20, height: 150 })),
      await outcome(shell.invoke('plugin:window|set_size', { width: 330.5, height: 150 })),
      await outcome(shell.invoke('plugin:window|set_position', { x: -1e300, y: 0 })),
      await outcome(shell.invoke('plugin:window|set_size', { width: 330, height: 250 })),
    ];`);
  assert.deepEqual(answer, [
    'refused: Command plugin:window|set_position not allowed by ACL',
    'refused: Command plugin:window|set_size not allowed by ACL',
    'refused: set_size needs a whole width and height from 1 to 32767',
    'refused: set_size needs a whole width and height from 1 to 32767',
    'refused: set_position needs a whole x and y from -32768 to 32767',
    'ok',
  ]);
  await waitFor('the mini window at its new size', async () => {
    const rect = await driver.manage().window().getRect();
    return rect.width === 330 && rect.height === 250;
  });
  await driver.switchTo().window(mainHandle);
  assert.deepEqual(await driver.manage().window().getRect(), mainRect);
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
