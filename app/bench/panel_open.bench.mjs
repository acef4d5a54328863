// Panel opening beside a bare GTK window's, in one run under the X server and the session bus
// that the caller provides. Both sides: a window made before, hidden, is shown on an
// activation that arrives over the session bus, timed from the wall clock just before the
// activation's call went out to the X server's map of that window, seen by one watcher of the
// root window (MapNotify of a top-level window whose _NET_WM_PID is the program's or the bare
// window's).
//
// A host program owns the StatusNotifierWatcher, so the program's tray item registers with it,
// and sends every activation over the bus as a notification-area host does (SecondaryActivate
// on the item; org.freedesktop.Application.Activate on the bare window), noting the wall clock
// just before the call. The program is driven through WebKitWebDriver: its panel window is sent
// to the embedded page and the first client and project are set up. Each opening is closed
// again by a second activation; the two kinds alternate, OPENINGS times each after WARMUP
// unmeasured rounds; the medians and the median of the ratios of each round are printed.
//
// TAVO_PROGRAM names the program, BARE_MAP_WINDOW the bare window program, TRAY_HOST the host,
// MAP_WATCHER the watcher of the root window.

import fs from 'node:fs';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { makeWorld, startDriven, waitFor, webdriver } from '../e2e/harness.mjs';
import { addSummaryRow } from './summary.mjs';

const { By } = webdriver;
const PROGRAM = process.env.TAVO_PROGRAM;
const BARE = process.env.BARE_MAP_WINDOW;
const HOST = process.env.TRAY_HOST;
const WATCHER = process.env.MAP_WATCHER;
const OPENINGS = Number(process.env.PANEL_BENCH_OPENINGS ?? 20);
const WARMUP = Number(process.env.PANEL_BENCH_WARMUP ?? 2);
// Longer than the panel's own guards after a hide (300 ms and 400 ms), so each opening is a
// fresh one and not taken for the second half of a double click.
const PAUSE_MS = 600;
const BARE_NAME = 'app.quabil.TavoBareMapWindow';
const BARE_PATH = '/app/quabil/TavoBareMapWindow';
for (const [name, file] of [['TAVO_PROGRAM', PROGRAM], ['BARE_MAP_WINDOW', BARE], ['TRAY_HOST', HOST], ['MAP_WATCHER', WATCHER]]) {
  if (!file || !fs.existsSync(file)) throw new Error(`${name} must name a built program`);
}
if (!process.env.DBUS_SESSION_BUS_ADDRESS) throw new Error('needs a session bus (run under dbus-run-session)');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A child whose output lines are read as they come; `next` waits for a line that matches,
// `skip` passes over the lines seen so far.
function lines(child, what) {
  const seen = [];
  const waiting = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    seen.push(line);
    for (const w of [...waiting]) w();
  });
  child.on('exit', (code) => seen.push(`exit ${code}`));
  let read = 0;
  return {
    skip() {
      read = seen.length;
    },
    next(pattern, timeoutMs = 20_000) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${what}: no line like ${pattern} within ${timeoutMs} ms (${seen.slice(-5).join(' | ')})`)), timeoutMs);
        const look = () => {
          while (read < seen.length) {
            const line = seen[read++];
            const m = pattern.exec(line);
            if (m) {
              clearTimeout(timer);
              waiting.splice(waiting.indexOf(look), 1);
              resolve(m);
              return;
            }
            if (/^(failed|exit) /.test(line)) {
              clearTimeout(timer);
              waiting.splice(waiting.indexOf(look), 1);
              reject(new Error(`${what}: ${line}`));
              return;
            }
          }
        };
        waiting.push(look);
        look();
      });
    },
  };
}

function started(program, env, what) {
  const child = spawn(program, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  return { child, out: lines(child, what) };
}

const world = makeWorld('bench-panel-open');
const host = started(HOST, world.env, 'the tray host');
await host.out.next(/^ready$/);
const hostSays = async (line) => {
  host.child.stdin.write(`${line}\n`);
  return Number((await host.out.next(/^at (\d+)$/))[1]) / 1000;
};

const bare = started(BARE, world.env, 'the bare window');
await bare.out.next(/^ready$/);
const watcher = started(WATCHER, world.env, 'the map watcher');
await watcher.out.next(/^ready$/);
// The wall clock of the next map of a window of `owner` (a pid), in ms.
const mappedBy = async (owner) => Number((await watcher.out.next(new RegExp(`^mapped (\\d+) ${owner}$`)))[1]) / 1000;

const { driver, driverProcess } = await startDriven(PROGRAM, world, ['--automation']);
let pid;

async function panelWindow() {
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle);
    const label = await driver.findElement(By.id('label')).getText().catch(() => '');
    if (label === 'panel') return handle;
  }
  return undefined;
}

const invoke = (command, args) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__tavoShell.invoke(arguments[0], arguments[1]).then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: String(e) }));`,
    command, args);
const visibility = () => driver.executeScript('return document.visibilityState;');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

try {
  pid = await waitFor('the program', () => {
    for (const entry of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        if (fs.readlinkSync(`/proc/${entry}/exe`) !== fs.realpathSync(PROGRAM)) continue;
        if (fs.readFileSync(`/proc/${entry}/environ`, 'utf8').includes(`XDG_RUNTIME_DIR=${world.dir}\0`)) return Number(entry);
      } catch {
        /* gone, or not ours */
      }
    }
    return undefined;
  }, 30_000);

  // The panel on the embedded page, past its first-run onboarding, on its main view.
  await driver.switchTo().window(await waitFor('the panel window', panelWindow, 30_000));
  await driver.get('tavoapp://localhost/index.html');
  await waitFor('the panel page', async () => (await driver.findElements(By.css('[data-view=panel]'))).length > 0, 30_000);
  const setup = await invoke('onboarding_complete_setup', {
    input: { clientName: 'Nordwind', hourlyRateText: '90', projectName: 'Website', clientId: null, projectId: null },
  });
  if (!setup.ok) throw new Error(`onboarding_complete_setup answered ${setup.v}`);
  await waitFor('the panel main view', async () => (await driver.findElements(By.css('[data-testid=panel-main]'))).length > 0, 30_000);

  host.child.stdin.write('item\n');
  await host.out.next(/^item \S+ \S+$/, 70_000);

  // A start shows the panel; the first activation hides it.
  if ((await visibility()) === 'visible') {
    await hostSays('tray');
    await waitFor('the panel hidden', async () => (await visibility()) === 'hidden');
  }

  const times = { tavo: [], bare: [] };
  for (let round = 0; round < WARMUP + OPENINGS; round++) {
    const measured = round >= WARMUP;

    await sleep(PAUSE_MS);
    watcher.out.skip();
    const trayAt = await hostSays('tray');
    const panelMappedAt = await mappedBy(pid);
    if (measured) times.tavo.push(panelMappedAt - trayAt);
    await waitFor('the panel on screen', async () => (await visibility()) === 'visible');
    await sleep(PAUSE_MS);
    // The second activation closes it (unless it went on its own meanwhile).
    if ((await visibility()) === 'visible') await hostSays('tray');
    await waitFor('the panel hidden', async () => (await visibility()) === 'hidden');

    await sleep(PAUSE_MS);
    bare.out.skip();
    watcher.out.skip();
    const appAt = await hostSays(`app ${BARE_NAME} ${BARE_PATH}`);
    const bareMappedAt = await mappedBy(bare.child.pid);
    await bare.out.next(/^mapped \d+$/);
    if (measured) times.bare.push(bareMappedAt - appAt);
    await sleep(PAUSE_MS);
    bare.out.skip();
    await hostSays(`app ${BARE_NAME} ${BARE_PATH}`);
    await bare.out.next(/^unmapped$/);
  }

  const tavo = median(times.tavo);
  const floor = median(times.bare);
  const ratio = median(times.tavo.map((t, i) => t / times.bare[i]));
  const ms = (x) => x.toFixed(1);
  console.log(`panel-open benchmark, ${OPENINGS} openings each (after ${WARMUP} unmeasured), medians`);
  console.log(`  bare GTK window, activation to mapped:         ${ms(floor)} ms`);
  console.log(`  tavo panel, tray activation to mapped:         ${ms(tavo)} ms`);
  console.log(`  ratio tavo / bare (median of the rounds):      ${ratio.toFixed(2)}x (goal: within 1.3x)`);
  addSummaryRow('panel open from a tray activation, to the map', `${ms(tavo)} ms`, `bare GTK window ${ms(floor)} ms`, ratio, 'ratio <= 1.30');
  console.log(`  every opening (ms): ${JSON.stringify({ tavo: times.tavo.map((x) => Math.round(x * 10) / 10), bare: times.bare.map((x) => Math.round(x * 10) / 10) })}`);
} finally {
  await driver.quit().catch(() => {});
  driverProcess.kill('SIGTERM');
  if (pid) {
    await waitFor('the program to end', () => !fs.existsSync(`/proc/${pid}`), 10_000).catch(() => {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
    });
  }
  host.child.stdin.end();
  bare.child.kill('SIGTERM');
  // The watcher reads the X server until it is ended; node would wait for it.
  watcher.child.kill('SIGTERM');
  fs.rmSync(world.dir, { recursive: true, force: true });
}
