// Start-up time of `tavo` beside a bare WebKitGTK window on an empty page, in one run,
// alternating, three times each; the medians and their ratio are printed. Both sides: started
// by WebKitWebDriver under the X server that the caller provides, timed as one interval from
// the process's start (its start time in /proc) to the frame after the first paint of the
// page with its content: the bare page's mark "bare-rendered", the program's main page's mark
// "tavo-main-data-painted" (the first snapshot's data in the main view). Under automation the
// program's windows open on the small test pages, so the main window is sent to the embedded
// page as soon as it is there; that detour lies inside the program's interval, which is so an
// upper bound. The memory after a start is the memory benchmark's (memory.bench.mjs).
//
// TAVO_PROGRAM names the program, BARE_WINDOW the bare window program.

import fs from 'node:fs';
import { spawn } from 'node:child_process';
import { canConnect, freePort, makeWorld, waitFor, webdriver } from '../e2e/harness.mjs';
import { processes, startedAtMs } from './process_tree.mjs';
import { addSummaryRow } from './summary.mjs';

const PROGRAM = process.env.TAVO_PROGRAM;
const BARE = process.env.BARE_WINDOW;
const RUNS = Number(process.env.STARTUP_BENCH_RUNS ?? 3);
for (const [name, file] of [['TAVO_PROGRAM', PROGRAM], ['BARE_WINDOW', BARE]]) {
  if (!file || !fs.existsSync(file)) throw new Error(`${name} must name a built program`);
}

async function driven(binary, browserName, world) {
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env: world.env, stdio: 'ignore' });
  await waitFor('the WebDriver port', () => canConnect(port));
  const driver = await new webdriver.Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({ browserName, 'webkitgtk:browserOptions': { binary, args: ['--automation'] } })
    .build();
  const real = fs.realpathSync(binary);
  const pid = await waitFor('the program', () => processes().find((p) => p.ppid === driverProcess.pid && p.exe === real)?.pid);
  return { driver, driverProcess, pid };
}

// Epoch milliseconds of a mark in the current document, or null while it is not set.
const markAt = (driver, name) =>
  driver.executeScript(
    'const m = performance.getEntriesByName(arguments[0])[0]; return m ? performance.timeOrigin + m.startTime : null;',
    name,
  );
async function measure(kind) {
  const world = makeWorld(`bench-${kind}`);
  const { driver, driverProcess, pid } = await driven(kind === 'tavo' ? PROGRAM : BARE, kind === 'tavo' ? 'Tavo' : 'Bare', world);
  try {
    const start = startedAtMs(pid);
    let startupMs;
    if (kind === 'bare') {
      startupMs = (await waitFor('the empty page', () => markAt(driver, 'bare-rendered'))) - start;
    } else {
      const main = await waitFor('the main window', async () => {
        for (const handle of await driver.getAllWindowHandles()) {
          await driver.switchTo().window(handle);
          const label = await driver.executeScript('return document.getElementById("label")?.textContent ?? null;');
          if (label === 'main') return handle;
        }
        return undefined;
      }, 30_000);
      await driver.switchTo().window(main);
      await driver.get('tavoapp://localhost/index.html');
      startupMs = (await waitFor('the main view with its data', () => markAt(driver, 'tavo-main-data-painted'), 30_000)) - start;
    }
    return { startupMs: Math.round(startupMs) };
  } finally {
    await driver.quit().catch(() => {});
    driverProcess.kill('SIGTERM');
    await waitFor('the program to end', () => !fs.existsSync(`/proc/${pid}`), 10_000).catch(() => {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
    });
    fs.rmSync(world.dir, { recursive: true, force: true });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { tavo: [], bare: [] };
for (let i = 0; i < RUNS; i++) {
  for (const kind of ['bare', 'tavo']) results[kind].push(await measure(kind));
}

const tavo = median(results.tavo.map((x) => x.startupMs));
const bare = median(results.bare.map((x) => x.startupMs));
console.log(`startup benchmark, ${RUNS} runs each, medians`);
console.log(`  bare WebKitGTK window: first paint ${bare.toFixed(0)} ms`);
console.log(`  tavo:                  main view painted with data ${tavo.toFixed(0)} ms`);
console.log(`  ratio tavo / bare:     ${(tavo / bare).toFixed(2)}x`);
addSummaryRow('start-up, process start to the main page painted with data', `${tavo.toFixed(0)} ms`,
  `bare WebKitGTK window painted ${bare.toFixed(0)} ms`, tavo / bare, '');
console.log(`  every run: ${JSON.stringify(results)}`);
