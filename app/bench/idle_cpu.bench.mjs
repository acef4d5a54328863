// What the services cost while nothing happens: `tavo` and the same program without its
// services start and periodic workers, each started in a fresh home under the X server and the
// session bus that the caller provides, left alone to settle, then measured over the same idle
// stretch. The figure is the CPU time (user and system, from /proc/<pid>/stat) of the program
// and every process below it; both figures and their difference are printed.
//
// TAVO_PROGRAM names the program, SERVICES_OFF the program without services;
// IDLE_BENCH_SECONDS the idle stretch (60 by default).

import fs from 'node:fs';
import { spawn } from 'node:child_process';
import { makeWorld, waitFor } from '../e2e/harness.mjs';
import { descendants, statFields } from './process_tree.mjs';

const PROGRAM = process.env.TAVO_PROGRAM;
const OFF = process.env.SERVICES_OFF;
const IDLE_S = Number(process.env.IDLE_BENCH_SECONDS ?? 60);
const SETTLE_MS = 10_000;
const TICKS = 100; // USER_HZ on Linux
for (const [name, file] of [['TAVO_PROGRAM', PROGRAM], ['SERVICES_OFF', OFF]]) {
  if (!file || !fs.existsSync(file)) throw new Error(`${name} must name a built program`);
}

// User and system CPU time of the process tree, in milliseconds.
function cpuMs(root) {
  let ticks = 0;
  for (const pid of descendants(root)) {
    try {
      const f = statFields(pid);
      ticks += Number(f[11]) + Number(f[12]);
    } catch {
      /* gone */
    }
  }
  return (ticks / TICKS) * 1000;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function measure(name, program) {
  const world = makeWorld(`idle-${name}`);
  world.env.TAVO_LOG = 'info';
  const child = spawn(program, [], { env: world.env, stdio: 'ignore' });
  try {
    await waitFor(`${name}: its start line`, () => world.log().includes('starting (data:'), 30_000);
    await sleep(SETTLE_MS);
    const before = cpuMs(child.pid);
    await sleep(IDLE_S * 1000);
    const after = cpuMs(child.pid);
    if (child.exitCode !== null) throw new Error(`${name} ended during the measurement`);
    return after - before;
  } finally {
    child.kill('SIGTERM');
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    fs.rmSync(world.dir, { recursive: true, force: true });
  }
}

const on = await measure('services', PROGRAM);
const off = await measure('services-off', OFF);
console.log(`idle CPU over ${IDLE_S} s, after ${SETTLE_MS / 1000} s to settle (program and its child processes):`);
console.log(`  tavo with services:    ${on.toFixed(0)} ms (${((on / (IDLE_S * 1000)) * 100).toFixed(3)} % of one core)`);
console.log(`  tavo without services: ${off.toFixed(0)} ms (${((off / (IDLE_S * 1000)) * 100).toFixed(3)} % of one core)`);
console.log(`  the services' share:   ${(on - off).toFixed(0)} ms`);
