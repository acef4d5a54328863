// A process and the processes below it (the WebKit web and network processes), read from
// /proc: their start, their proportional set size (Pss of smaps_rollup) and names.

import fs from 'node:fs';

const TICKS = 100; // USER_HZ on Linux
const uptimeMs = () => Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;

// The fields of /proc/<pid>/stat after the command name (the state is [0], the parent [1]).
export function statFields(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

// The process's start on the clock of Date.now().
export function startedAtMs(pid) {
  const sinceBoot = (Number(statFields(pid)[19]) / TICKS) * 1000;
  return Date.now() - uptimeMs() + sinceBoot;
}

export function processes() {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let ppid;
    try {
      ppid = Number(statFields(entry)[1]);
    } catch {
      continue; // gone
    }
    let exe = null;
    try {
      exe = fs.readlinkSync(`/proc/${entry}/exe`);
    } catch {
      /* gone, or not ours to read */
    }
    out.push({ pid: Number(entry), ppid, exe });
  }
  return out;
}

// The root first, then every process below it.
export function descendants(root) {
  const all = processes();
  const found = [root];
  for (let i = 0; i < found.length; i++) for (const p of all) if (p.ppid === found[i]) found.push(p.pid);
  return found;
}

// The fields of /proc/<pid>/smaps_rollup in KiB (Rss, Pss, Pss_Anon, Pss_File, …); empty once
// the process is gone.
export function rollupKiB(pid) {
  const fields = {};
  try {
    for (const m of fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').matchAll(/^(\w+):\s+(\d+) kB$/gm)) fields[m[1]] = Number(m[2]);
  } catch {
    /* gone */
  }
  return fields;
}

const mib = (kib) => Math.round((kib / 1024) * 10) / 10;

// The tree's memory in MiB: its PSS, its anonymous part (no other process's use of the same
// libraries moves it) and RSS, the root's own PSS (split into anonymous memory and mapped
// files), and the PSS by process name.
export function treeMemory(root) {
  const tree = descendants(root);
  const parts = {};
  let pss = 0;
  let anon = 0;
  let rss = 0;
  for (const pid of tree) {
    const rollup = rollupKiB(pid);
    pss += rollup.Pss ?? 0;
    anon += rollup.Pss_Anon ?? 0;
    rss += rollup.Rss ?? 0;
    let name = String(pid);
    try {
      name = fs.readlinkSync(`/proc/${pid}/exe`).split('/').pop();
    } catch {
      /* gone meanwhile */
    }
    parts[name] = mib((parts[name] ?? 0) * 1024 + (rollup.Pss ?? 0));
  }
  const own = rollupKiB(root);
  return {
    pssMiB: mib(pss),
    anonMiB: mib(anon),
    rssMiB: mib(rss),
    ownMiB: mib(own.Pss ?? 0),
    ownAnonMiB: mib(own.Pss_Anon ?? 0),
    ownFileMiB: mib(own.Pss_File ?? 0),
    processes: tree.length,
    parts,
  };
}
