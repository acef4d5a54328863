// The time from starting a server until its answer to initialize is read, for the release
// zarvo-mcp, `cat` echoing the line (the floor of a spawn and a pipe round trip) and a
// few-line server of the official SDK; the three take turns, and the medians are compared.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const runs = Number(process.env.ZARVO_MCP_BENCH_RUNS ?? 60);
const server = process.env.ZARVO_MCP;
const peer = path.join(path.dirname(new URL(import.meta.url).pathname), 'sdk-peer', 'server.mjs');
const container = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvo-mcp-bench-'));
const line = JSON.stringify({
  jsonrpc: '2.0', id: 1, method: 'initialize',
  params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'bench', version: '1' } },
}) + '\n';

function once(command, args) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(command, args, {
      env: { ...process.env, ZARVO_CONTAINER_DIR: container }, stdio: ['pipe', 'pipe', 'inherit'],
    });
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      if (!seen.includes('\n')) return;
      const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
      child.stdin.end();
      child.kill('SIGTERM');
      child.once('exit', () => resolve(elapsed));
    });
    child.on('error', reject);
    child.stdin.write(line);
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const times = { mcp: [], cat: [], sdk: [] };
for (let i = 0; i < runs; i++) {
  times.mcp.push(await once(server, []));
  times.cat.push(await once('cat', []));
  times.sdk.push(await once(process.execPath, [peer]));
}
fs.rmSync(container, { recursive: true, force: true });
const mcp = median(times.mcp);
const cat = median(times.cat);
const sdk = median(times.sdk);
console.log(`initialize answered (median of ${runs}): zarvo-mcp ${mcp.toFixed(2)} ms, cat ${cat.toFixed(2)} ms, SDK server ${sdk.toFixed(2)} ms`);
console.log(`zarvo-mcp is ${(sdk / mcp).toFixed(1)}x faster than the SDK server and ${(mcp / cat).toFixed(2)}x cat`);
if (process.env.TAVO_BENCH_SUMMARY) {
  fs.appendFileSync(process.env.TAVO_BENCH_SUMMARY, [
    ['zarvo-mcp initialize vs SDK server (ms)', mcp.toFixed(2), sdk.toFixed(2), (mcp / sdk).toFixed(3), 'ratio <= 0.05'].join('\t'),
    ['zarvo-mcp initialize vs cat (ms)', mcp.toFixed(2), cat.toFixed(2), (mcp / cat).toFixed(3), 'ratio <= 3'].join('\t'),
  ].join('\n') + '\n');
}
