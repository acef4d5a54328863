// Start-up time and memory of `tavo` beside a bare WebKitGTK window on an empty page, both
// started the same way (WebKitWebDriver under the X server that the caller provides) in one
// run, alternating, three times each; the medians and their ratios are printed.
//
// Start-up, one interval for each: from the process's start (its start time in /proc) to the
// first frame of the page with its content: the bare page's mark "bare-rendered", and the
// program's main page's mark "tavo-main-data-painted" (the frame after the first snapshot's
// data reached the main view). Under automation the program's windows open on the small test
// pages, so the main window is sent to the embedded page as soon as it is there; that detour
// lies inside the program's interval, which is so an upper bound.
// Memory: the proportional set size (Pss of /proc/<pid>/smaps_rollup) summed over the program
// and every process below it (the WebKit web and network processes), 12 s after its start,
// and by process name, so that the note can say where it goes.
//
// TAVO_PROGRAM names the program, BARE_WINDOW the bare window program.

import fs from 'node:fs';
import { spawn } from 'node:child_process';
import { canConnect, freePort, makeWorld, waitFor, webdriver } from '../e2e/harness.mjs';
import { addSummaryRow } from './summary.mjs';

const PROGRAM = process.env.TAVO_PROGRAM;
const BARE = process.env.BARE_WINDOW;
const RUNS = Number(process.env.STARTUP_BENCH_RUNS ?? 3);
const SETTLE_MS = 12_000;
for (const [name, file] of [['TAVO_PROGRAM', PROGRAM], ['BARE_WINDOW', BARE]]) {
  if (!file || !fs.existsSync(file)) throw new Error(`${name} must name a built program`);
}

const TICKS = 100; // USER_HZ on Linux
const uptimeMs = () => Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;

// The process's start on the clock of Date.now().
function startedAtMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const sinceBoot = (Number(fields[19]) / TICKS) * 1000;
  return Date.now() - uptimeMs() + sinceBoot;
}

function processes() {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      out.push({ pid: Number(entry), ppid, exe: fs.readlinkSync(`/proc/${entry}/exe`) });
    } catch {
      /* gone, or not ours to read */
    }
  }
  return out;
}

function descendants(root) {
  const all = processes();
  const found = [root];
  for (let i = 0; i < found.length; i++) for (const p of all) if (p.ppid === found[i]) found.push(p.pid);
  return found;
}

function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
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
    const wait = start + SETTLE_MS - Date.now();
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    const tree = descendants(pid);
    const parts = {};
    for (const p of tree) {
      const name = fs.readlinkSync(`/proc/${p}/exe`).split('/').pop();
      parts[name] = Math.round(((parts[name] ?? 0) + pssKiB(p) / 1024) * 10) / 10;
    }
    const pss = tree.reduce((sum, p) => sum + pssKiB(p), 0);
    return { startupMs: Math.round(startupMs), pssMiB: Math.round(pss / 102.4) / 10, processes: tree.length, parts };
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

const row = (kind) => {
  const r = results[kind];
  return { startupMs: median(r.map((x) => x.startupMs)), pssMiB: median(r.map((x) => x.pssMiB)), processes: median(r.map((x) => x.processes)) };
};
const tavo = row('tavo');
const bare = row('bare');
console.log(`startup benchmark, ${RUNS} runs each, medians`);
console.log(`  bare WebKitGTK window: first render ${bare.startupMs.toFixed(0)} ms, PSS after 12 s ${bare.pssMiB.toFixed(1)} MiB (${bare.processes} processes)`);
console.log(`  tavo:                  main view    ${tavo.startupMs.toFixed(0)} ms, PSS after 12 s ${tavo.pssMiB.toFixed(1)} MiB (${tavo.processes} processes)`);
console.log(`  ratio tavo / bare:     start-up ${(tavo.startupMs / bare.startupMs).toFixed(2)}x, memory ${(tavo.pssMiB / bare.pssMiB).toFixed(2)}x (goal: memory within 1.8x)`);
// Where the memory goes: each process name's median share.
const split = (kind) => {
  const names = [...new Set(results[kind].flatMap((x) => Object.keys(x.parts)))];
  return names.map((name) => `${name} ${median(results[kind].map((x) => x.parts[name] ?? 0)).toFixed(1)} MiB`).join(', ');
};
console.log(`  PSS by process, tavo: ${split('tavo')}`);
console.log(`  PSS by process, bare: ${split('bare')}`);
addSummaryRow('start-up, process start to the main page painted with data', `${tavo.startupMs.toFixed(0)} ms`,
  `bare WebKitGTK window ${bare.startupMs.toFixed(0)} ms`, tavo.startupMs / bare.startupMs, '');
addSummaryRow(`memory (PSS, all processes) 12 s after start`, `${tavo.pssMiB.toFixed(1)} MiB, ${tavo.processes} processes`,
  `bare WebKitGTK window ${bare.pssMiB.toFixed(1)} MiB, ${bare.processes} processes`, tavo.pssMiB / bare.pssMiB, 'ratio <= 1.80');
console.log(`  every run: ${JSON.stringify(results)}`);
