// Starts the real zarvo-mcp for a test: a fresh home, a suite container that the sibling
// program seeds, and either the official SDK client or a raw line driver on its pipes.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ElicitRequestSchema, ListRootsRequestSchema } from '@modelcontextprotocol/sdk/types.js';

import { after, before } from 'node:test';

import { freshHome } from '../../../../test-support/js/fresh_home.mjs';

export const server = process.env.ZARVO_MCP;
export const sibling = process.env.ZARVO_MCP_SIBLING;
if (!server || !sibling) throw new Error('ZARVO_MCP and ZARVO_MCP_SIBLING name the programs under test');

// A fresh home with its container; seeded unless told otherwise. `inDefaultFolder` puts the
// container where every suite program looks without ZARVO_CONTAINER_DIR.
export function makeContainer({ seed = true, share = [], entries = 0, inDefaultFolder = false } = {}) {
  const home = freshHome('zarvo-mcp');
  const container = inDefaultFolder ? path.join(home.folders.XDG_DATA_HOME, 'zarvo') : path.join(home.dir, 'container');
  fs.mkdirSync(container, { recursive: true });
  if (seed) {
    const args = ['seed', container, '--entries', String(entries)];
    for (const app of share) args.push('--share', app);
    const seeded = spawnSync(sibling, args, { encoding: 'utf8' });
    if (seeded.status !== 0) throw new Error(`seeding failed: ${seeded.stderr}`);
  }
  const env = { ...home.env, ZARVO_CONTAINER_DIR: container };
  delete env.ZARVO_MCP_LOG;
  delete env.PELU_DATA_DIR;
  return { home, container, env, remove: () => fs.rmSync(home.dir, { recursive: true, force: true }) };
}

export function share(container, app, on = true) {
  const dir = path.join(container, 'ai-sharing');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, `${app}.json`), JSON.stringify({ shareContent: on }));
}

// The SDK client on the server. `elicit` answers each question (counted in `questions`);
// `roots` makes the client declare roots.
export async function connect(env, { elicit, roots } = {}) {
  const capabilities = {};
  if (elicit) capabilities.elicitation = {};
  if (roots) capabilities.roots = {};
  const client = new Client({ name: 'zarvo-mcp-tests', version: '1.0.0' }, { capabilities });
  const questions = [];
  if (elicit) {
    client.setRequestHandler(ElicitRequestSchema, async (request) => {
      questions.push(request.params);
      return elicit(request.params, questions.length);
    });
  }
  if (roots) client.setRequestHandler(ListRootsRequestSchema, async () => ({ roots }));
  const transport = new StdioClientTransport({ command: server, args: [], env, stderr: 'pipe' });
  let stderr = '';
  transport.stderr?.on('data', (chunk) => { stderr += chunk; });
  await client.connect(transport);
  return { client, questions, stderr: () => stderr, pid: transport.pid, close: () => client.close() };
}

// A seeded container and an SDK client on it for the tests of the enclosing suite; its fields
// are set once the suite's before hook ran.
export function seededSession() {
  const shared = {};
  before(async () => {
    shared.box = makeContainer();
    const session = await connect(shared.box.env);
    shared.session = session;
    shared.client = session.client;
  });
  after(async () => {
    await shared.session.close();
    shared.box.remove();
  });
  return shared;
}

// The tool's text, and its JSON when it has one.
export async function callTool(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content[0].text;
  let json;
  try { json = JSON.parse(text); } catch { json = undefined; }
  return { isError: result.isError, text, json };
}

// Writes the lines (strings or Buffers, each followed by a line feed unless `raw`), closes
// standard input and waits for the program to end.
export function rawSession(env, lines, { args = [], raw = false, closeStdout = false, timeoutMs = 60000, uid, gid } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(server, args, { env, stdio: ['pipe', 'pipe', 'pipe'], uid, gid });
    const out = [];
    let err = '';
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => { err += chunk; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('zarvo-mcp did not end')); }, timeoutMs);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      const stdout = Buffer.concat(out).toString('utf8');
      resolve({ code, signal, stdout, lines: stdout.split('\n').filter((l) => l.length > 0), stderr: err, pid: child.pid });
    });
    child.on('error', reject);
    child.stdin.on('error', () => {});
    if (closeStdout) child.stdout.destroy();
    for (const line of lines) {
      child.stdin.write(line);
      if (!raw) child.stdin.write('\n');
    }
    child.stdin.end();
  });
}
