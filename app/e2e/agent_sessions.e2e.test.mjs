// AI coding sessions booked by themselves in the real program, as a new user would see it:
// the agent hook script (run under sh with the tool's payload on stdin) appends the events, the
// program starts one entry on the project that the folder's .tavo file names, a second session
// joins it, tracking survives a restart, the last end stops the entry, offers the review and
// the fake `claude` first on PATH titles it; a session that goes quiet ends at its last activity
// plus the idle limit. Checked in the store file and the program's log.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor, processAlive, makeWorld } from './harness.mjs';
import { sql } from './program.mjs';

const PROGRAM = process.env.TAVO_PROGRAM;
assert.ok(PROGRAM && fs.existsSync(PROGRAM), 'TAVO_PROGRAM must name the built program');
const here = path.dirname(fileURLToPath(import.meta.url));
const HOOK = path.join(here, '..', '..', 'suite', 'zarvo-mcp', 'resources', 'tavo-agent-hook.sh');

const world = makeWorld('agents');
const store = path.join(world.dir, 'data', 'tavo.sqlite');
const repo = path.join(world.dir, 'work', 'login-app');
const bin = path.join(world.dir, 'bin');
const asked = path.join(world.dir, 'claude-asked.txt');
const transcript = path.join(world.env.HOME, '.claude', 'projects', 'login-app', 's1.jsonl');
const live = path.join(world.env.ZARVO_CONTAINER_DIR, 'ai-sessions', '_live');
const env = { ...world.env, PATH: `${bin}:${world.env.PATH}`, TMPDIR: path.join(world.dir, 'tmp') };
let program;

const query = (text) => sql(store, text);

function logCount(text) {
  return world.log().split(text).length - 1;
}

// One hook event of Claude Code for the session, as its settings would run the script.
function hook(kind, session) {
  const payload = JSON.stringify({ session_id: session, cwd: repo, transcript_path: transcript });
  const ran = spawnSync('sh', [HOOK, '--tool', 'claude', kind], { input: payload, env, cwd: repo, encoding: 'utf8' });
  assert.equal(ran.status, 0, ran.stderr);
}

async function startProgram() {
  const before = logCount('agent tracking started (');
  program = spawn(PROGRAM, [], { env, stdio: 'ignore' });
  await waitFor('agent tracking', () => logCount('agent tracking started (') > before, 30000);
}

function running() {
  return query('SELECT id, entry_description AS d FROM time_entry WHERE is_running = 1');
}

before(async () => {
  fs.mkdirSync(repo, { recursive: true });
  fs.mkdirSync(env.TMPDIR, { recursive: true });
  fs.writeFileSync(path.join(repo, '.tavo'), 'General\n');
  fs.mkdirSync(path.dirname(transcript), { recursive: true });
  fs.writeFileSync(transcript, `${JSON.stringify({ type: 'user', message: { role: 'user', content: 'Fix the login error' } })}\n`);
  // The fake claude records what it was asked and answers with a title.
  fs.mkdirSync(bin, { recursive: true });
  fs.writeFileSync(path.join(bin, 'claude'), `#!/usr/bin/env python3
import sys
with open(${JSON.stringify(asked)}, "w") as out:
    out.write(" ".join(sys.argv[1:]) + "\\n" + sys.stdin.read())
print("Login-Fehler beheben.")
`, { mode: 0o755 });
  await startProgram();
});

after(() => {
  if (program && processAlive(program.pid)) program.kill('SIGKILL');
});

test('sessions of a folder book one entry across a restart, and the last end stops, offers and titles it', async () => {
  hook('start', 's1');
  await waitFor('the session entry', () => running().length === 1);
  const [entry] = running();
  assert.equal(entry.d, 'login-app');
  await waitFor('the live status file', () => fs.existsSync(path.join(live, 's1.json')));

  hook('start', 's2');
  await waitFor('the second live status file', () => fs.existsSync(path.join(live, 's2.json')));
  assert.deepEqual(running(), [entry]);

  program.kill('SIGTERM');
  await waitFor('the program to end', () => !processAlive(program.pid), 30000);
  await startProgram();
  hook('activity', 's1');
  hook('end', 's1');
  await waitFor('the first end', () => !fs.existsSync(path.join(live, 's1.json')));
  assert.deepEqual(running(), [entry]);

  hook('activity', 's2');
  hook('end', 's2');
  await waitFor('the entry to stop', () => running().length === 0);
  await waitFor('the review nudge', () => world.log().includes('nudge: aiSession'));
  await waitFor('the title', () =>
    query(`SELECT entry_description AS d FROM time_entry WHERE id = '${entry.id}'`)[0].d === 'Login-Fehler beheben');
  const question = fs.readFileSync(asked, 'utf8');
  assert.match(question, /haiku/);
  assert.match(question, /- Fix the login error/);
  assert.deepEqual(query('SELECT COUNT(*) AS n FROM time_entry'), [{ n: 1 }]);
});

test('a session that goes quiet ends at its last activity plus the idle limit', async () => {
  program.kill('SIGTERM');
  await waitFor('the program to end', () => !processAlive(program.pid), 30000);
  fs.writeFileSync(path.join(env.TAVO_CONFIG_DIR, 'settings.json'), JSON.stringify({ agents: { idleMinutes: { claude: 1 } } }));
  await startProgram();
  hook('start', 's3');
  await waitFor('the session entry', () => running().length === 1);
  const [entry] = running();
  const events = fs.readFileSync(path.join(world.env.ZARVO_CONTAINER_DIR, 'ai-sessions', 'claude-s3.jsonl'), 'utf8');
  const last = JSON.parse(events.trim().split('\n').pop()).timestamp;
  await waitFor('the idle end', () => running().length === 0, 120000);
  const [{ end }] = query(`SELECT end_time AS end FROM time_entry WHERE id = '${entry.id}'`);
  const utcMs = (text) => Date.parse(text.endsWith('Z') ? text : `${text}Z`);
  assert.equal(utcMs(end) - utcMs(last), 60000);
});
