// Shared pieces of the program's end-to-end tests: isolated worlds, waits with deadlines and
// the WebDriver client of the shell's end-to-end folder.

import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freshHome } from '../../test-support/js/fresh_home.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', '..', 'tavo-shell', 'e2e', 'package.json'));
export const webdriver = require('selenium-webdriver');

// The journeys book time "earlier today" and "yesterday": the tests and the programs they start
// run in a fixed-offset zone where it is about noon now, so a run just after midnight still has a
// morning behind it. Etc/GMT-N is N hours east of UTC.
export function middayZone(now = new Date()) {
  let east = 12 - now.getUTCHours();
  if (east < -12) east += 24;
  if (east === 0) return 'Etc/GMT';
  return east > 0 ? `Etc/GMT-${east}` : `Etc/GMT+${-east}`;
}
process.env.TZ = middayZone();

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A page that re-renders while it is asked can hand the driver an element that is gone at once
// (WebKitWebDriver then answers "stale element" even for a search): that is a "not yet".
export async function waitFor(what, condition, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    let value;
    try {
      value = await condition();
    } catch (error) {
      if (error?.name !== 'StaleElementReferenceError' || Date.now() > deadline) throw error;
    }
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

export function processAlive(pid) {
  try { process.kill(pid, 0); return true; } catch { return false; }
}

// One isolated world per program: a fresh home with its own XDG folders (the runtime folder
// among them), and its own data, configuration and suite folders.
export function makeWorld(name) {
  const { dir, env: homeEnv, folders } = freshHome(`tavo-e2e-${name}`);
  const env = {
    ...homeEnv,
    TAVO_DATA_DIR: path.join(dir, 'data'),
    TAVO_CONFIG_DIR: path.join(dir, 'config'),
    ZARVO_CONTAINER_DIR: path.join(dir, 'zarvo'),
    TAVO_SECRET_STORE: 'memory',
    TAVO_LOG: 'debug',
    NO_COLOR: '1',
  };
  const logFile = path.join(dir, 'data', 'logs', 'tavo.log');
  const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');
  return { dir, env, folders, log };
}

export function run(cmd, args, options) {
  return new Promise((resolve) => {
    const child = spawn(cmd, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('exit', (code, signal) => resolve({ code, signal, output }));
  });
}

export async function settle(driver) {
  await driver.executeAsyncScript('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
}


// A WebDriver session on the program with the given arguments, in the world's environment.
export async function startDriven(program, world, args) {
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env: world.env, stdio: 'ignore' });
  await waitFor('the WebDriver port', () => canConnect(port));
  const capabilities = {
    browserName: 'Tavo',
    'webkitgtk:browserOptions': { binary: program, args },
  };
  const session = new webdriver.Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
  const driver = await Promise.race([
    session,
    new Promise((_, reject) => setTimeout(() => reject(new Error('no WebDriver session within 30 s')), 30000)),
  ]);
  return { driver, driverProcess };
}
