// Memory after a plain start. Both sides: the program started with no arguments in a home of
// its own under the X server and the session bus that the caller provides, left alone, and
// measured 12 s after its process started as the proportional set size (Pss of
// /proc/<pid>/smaps_rollup) of it and every process below it (the WebKit web and network
// processes). The peer is a bare WebKitGTK window on about:blank, started the same way; the
// program runs once over an empty store and once over a store of 50,000 entries (seeded before
// its start through the program's own store code; each store's world has seen one first start
// before), and the program's own process at 50,000 is set against its own process over the
// empty store. The three alternate, MEMORY_BENCH_RUNS times each (3 by default); the medians
// and their ratios are printed, with the share of each process by name.
//
// TAVO_PROGRAM names the program, BARE_WINDOW the bare window program, SEED_STORE the program
// that seeds a store.

import fs from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { makeWorld, waitFor } from '../e2e/harness.mjs';
import { startedAtMs, treeMemory } from './process_tree.mjs';
import { addSummaryRow } from './summary.mjs';

const PROGRAM = process.env.TAVO_PROGRAM;
const BARE = process.env.BARE_WINDOW;
const SEED = process.env.SEED_STORE;
const RUNS = Number(process.env.MEMORY_BENCH_RUNS ?? 3);
const SETTLE_MS = 12_000;
const BUSY_ENTRIES = 50_000;
// A first start over a seeded store copies every entry into the suite once.
const FIRST_START_MS = 600_000;
for (const [name, file] of [['TAVO_PROGRAM', PROGRAM], ['BARE_WINDOW', BARE], ['SEED_STORE', SEED]]) {
  if (!file || !fs.existsSync(file)) throw new Error(`${name} must name a built program`);
}
if (!process.env.DBUS_SESSION_BUS_ADDRESS) throw new Error('needs a session bus (run under dbus-run-session)');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts the program or the bare window in the world; the child and its start on the clock of
// Date.now().
async function started(kind, world) {
  const child = spawn(kind === 'bare' ? BARE : PROGRAM, [], { env: world.env, stdio: 'ignore' });
  const start = await waitFor('the process start', () => {
    try {
      return startedAtMs(child.pid);
    } catch {
      return undefined;
    }
  });
  return { child, start };
}

async function stopped(child) {
  child.kill('SIGTERM');
  await new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));
}

// The program's world after its first start there, kept aside: the measured starts are later
// starts over the same folders, as a user's are, and not the one-time work of a first start
// (a new store's migrations, the first copy of the entries into the suite). The world's folder
// is copied back to its own path before each start, as paths inside it are absolute.
async function preparedWorld(kind) {
  const world = makeWorld(`memory-${kind}`);
  world.env.TAVO_LOG = 'info';
  if (kind === 'busy') {
    const seeded = spawnSync(SEED, [String(BUSY_ENTRIES)], { env: world.env, encoding: 'utf8' });
    if (seeded.status !== 0) throw new Error(`seeding the store failed: ${seeded.stderr}`);
  }
  const { child } = await started(kind, world);
  try {
    const line = await waitFor(`${kind}: its first start`, () => /zarvo sync started \((\d+) ms\)/.exec(world.log()), FIRST_START_MS);
    console.log(`  first start, ${kind} store: the suite sync started after ${line[1]} ms`);
    await sleep(SETTLE_MS / 2);
  } finally {
    await stopped(child);
  }
  fs.cpSync(world.dir, `${world.dir}.kept`, { recursive: true });
  return world;
}

async function measure(kind, world) {
  if (world) {
    fs.rmSync(world.dir, { recursive: true, force: true });
    fs.cpSync(`${world.dir}.kept`, world.dir, { recursive: true });
  }
  const own = world ?? makeWorld(`memory-${kind}`);
  const { child, start } = await started(kind, own);
  try {
    await sleep(Math.max(0, start + SETTLE_MS - Date.now()));
    if (child.exitCode !== null) throw new Error(`${kind} ended before its memory was read (exit ${child.exitCode})`);
    return treeMemory(child.pid);
  } finally {
    await stopped(child);
    if (!world) fs.rmSync(own.dir, { recursive: true, force: true });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { bare: [], empty: [], busy: [] };
const worlds = { bare: null, empty: await preparedWorld('empty'), busy: await preparedWorld('busy') };
try {
  for (let i = 0; i < RUNS; i++) {
    for (const kind of ['bare', 'empty', 'busy']) results[kind].push(await measure(kind, worlds[kind]));
  }
} finally {
  for (const world of [worlds.empty, worlds.busy]) {
    fs.rmSync(world.dir, { recursive: true, force: true });
    fs.rmSync(`${world.dir}.kept`, { recursive: true, force: true });
  }
}

const row = (kind) => {
  const r = results[kind];
  const of = (key) => median(r.map((x) => x[key]));
  return { pssMiB: of('pssMiB'), anonMiB: of('anonMiB'), rssMiB: of('rssMiB'), ownMiB: of('ownMiB'), ownAnonMiB: of('ownAnonMiB'), ownFileMiB: of('ownFileMiB'), processes: of('processes') };
};
const bare = row('bare');
const empty = row('empty');
const busy = row('busy');
const mib = (x) => `${x.toFixed(1)} MiB`;
console.log(`memory benchmark, PSS ${SETTLE_MS / 1000} s after a plain start, ${RUNS} runs each, medians`);
const line = (x) => `${mib(x.pssMiB)} (RSS ${mib(x.rssMiB)}, ${x.processes} processes), its own process ${mib(x.ownMiB)} (anonymous ${mib(x.ownAnonMiB)}, files ${mib(x.ownFileMiB)})`;
console.log(`  bare WebKitGTK window, about:blank: ${line(bare)}`);
console.log(`  tavo, empty store:                  ${line(empty)}`);
console.log(`  tavo, ${BUSY_ENTRIES} entries:               ${line(busy)}`);
console.log(`  ratio tavo / bare:                  ${(empty.pssMiB / bare.pssMiB).toFixed(2)}x (RSS ${(empty.rssMiB / bare.rssMiB).toFixed(2)}x) (goal: within 1.8x)`);
console.log(`  anonymous part, tavo / bare:       ${(empty.anonMiB / bare.anonMiB).toFixed(2)}x (${mib(empty.anonMiB)} / ${mib(bare.anonMiB)})`);
console.log(`  own process, 50k / empty store:     ${(busy.ownMiB / empty.ownMiB).toFixed(2)}x (goal: below 1.3x)`);
// Where the memory goes: each process name's median share.
for (const kind of ['bare', 'empty', 'busy']) {
  const names = [...new Set(results[kind].flatMap((x) => Object.keys(x.parts)))];
  const split = names.map((name) => `${name} ${mib(median(results[kind].map((x) => x.parts[name] ?? 0)))}`).join(', ');
  console.log(`  PSS by process, ${kind}: ${split}`);
}
addSummaryRow('memory (PSS, all processes) 12 s after a plain start', `${mib(empty.pssMiB)}, ${empty.processes} processes`,
  `bare WebKitGTK window on about:blank ${mib(bare.pssMiB)}, ${bare.processes} processes`, empty.pssMiB / bare.pssMiB, 'ratio <= 1.80');
addSummaryRow('own process memory (PSS) 12 s after a plain start, store of 50k entries', mib(busy.ownMiB),
  `the same over an empty store ${mib(empty.ownMiB)}`, busy.ownMiB / empty.ownMiB, 'ratio <= 1.30');
console.log(`  every run: ${JSON.stringify(results)}`);
