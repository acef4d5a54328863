// invoke_action through the real server: the sibling program plays Tavo with the real action
// worker (answers and in-app questions as its script says), the SDK client answers the server's
// questions, and the queue rows are read from core.sqlite with Python's sqlite3.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { callTool, connect, makeContainer, rawSession, sibling } from './harness.mjs';

const REFUSED_IN_APP = 'Abgelehnt: die Aktion wurde in der App nicht erlaubt, nichts wurde ausgeführt.';

const ACTIONS = [
  { id: 'tavo.read', title: 'Read', dispatch: '{"safe":true,"readOnly":true}' },
  { id: 'tavo.write', title: 'Write', dispatch: '{"safe":true,"title":{"de":"Schreiben","en":"Write it"}}' },
  { id: 'tavo.confirming', title: 'Confirming', dispatch: '{"safe":true,"confirmsInApp":true}' },
  { id: 'tavo.needs', title: 'Needs', schema: '{"required":["who"]}', dispatch: '{"safe":true}' },
  { id: 'tavo.null', title: 'Null', dispatch: '{"safe":true}' },
  { id: 'tavo.text', title: 'Text', dispatch: '{"safe":true}' },
  { id: 'tavo.fails', title: 'Fails', dispatch: '{"safe":true}' },
];
const ANSWERS = {
  'tavo.null': { null: true },
  'tavo.text': { result: 'Gebucht.' },
  'tavo.fails': { error: 'Kein Projekt' },
};

// The queue rows in the order they were made.
function queueRows(container) {
  const read = spawnSync('python3', ['-c', `
import json, sqlite3, sys
db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)
rows = db.execute('SELECT id, actionId, state, paramsJSON FROM action_queue ORDER BY createdAt, rowid').fetchall()
print(json.dumps([dict(zip(['id', 'actionId', 'state', 'params'], r)) for r in rows]))
`, path.join(container, 'core.sqlite')], { encoding: 'utf8' });
  if (read.status !== 0) throw new Error(read.stderr);
  return JSON.parse(read.stdout);
}

// The sibling copied outside the container as `<app>-sibling` (or `name`), with its script beside it.
function installApp(box, app, script, name = `${app}-sibling`) {
  const dir = path.join(box.home.dir, 'apps');
  fs.mkdirSync(dir, { recursive: true });
  const program = path.join(dir, name);
  fs.copyFileSync(sibling, program);
  fs.chmodSync(program, 0o755);
  const scriptFile = path.join(dir, `${app}.script.json`);
  const write = (content) => fs.writeFileSync(scriptFile, JSON.stringify(content));
  write(script);
  fs.writeFileSync(`${program}.app`, JSON.stringify({ app, script: scriptFile }));
  const starts = () => {
    const file = `${scriptFile}.starts`;
    if (!fs.existsSync(file)) return [];
    return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l));
  };
  return { app, dir, program, scriptFile, write, starts };
}

function alive(pid) {
  try { process.kill(pid, 0); return true; } catch { return false; }
}

async function until(condition, ms = 20000) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The application in the foreground: it registers its actions and itself, and runs until stopped.
async function runApp(box, installed) {
  const child = spawn(installed.program, ['app', box.container, installed.app, installed.scriptFile],
    { env: box.env, stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  const ended = new Promise((resolve) => child.on('exit', resolve));
  await until(() => out.includes('running'));
  return { child, stop: async () => { child.kill('SIGTERM'); await ended; } };
}

async function invoke(session, action_id, params) {
  const args = { action_id };
  if (params !== undefined) args.params = params;
  return callTool(session.client, 'invoke_action', args);
}

const cannotAsk = (id) => `${id} changes data in Tavo, so it needs the user's confirmation, but this AI client cannot ask `
  + 'them (no MCP elicitation) and Tavo cannot ask in its own window. Nothing was done. Tell the user they can run it '
  + 'themselves in Tavo or its Ctrl/Cmd+K palette.';
const declined = (id) => ({ error: `The user declined ${id}; nothing was done. Do not retry it.` });

describe('invoke_action with Tavo running', () => {
  let box;
  let tavo;
  let app;
  before(async () => {
    box = makeContainer();
    tavo = installApp(box, 'tavo', { actions: ACTIONS, answers: ANSWERS, confirm: 'allow' });
    app = await runApp(box, tavo);
  });
  after(async () => {
    await app.stop();
    box.remove();
  });

  const accept = () => ({ action: 'accept', content: { allow: true } });
  const cases = [
    { name: 'read-only, unasked by an asking client', elicit: accept, id: 'tavo.read', questions: 0, state: 'done' },
    { name: 'read-only, client without elicitation', id: 'tavo.read', questions: 0, state: 'done' },
    { name: 'accepted', elicit: accept, id: 'tavo.write', questions: 1, state: 'done' },
    { name: 'accepted without content', elicit: () => ({ action: 'accept' }), id: 'tavo.write', questions: 1, state: 'done' },
    { name: 'allow false', elicit: () => ({ action: 'accept', content: { allow: false } }), id: 'tavo.write', questions: 1, answer: declined('tavo.write') },
    { name: 'declined', elicit: () => ({ action: 'decline' }), id: 'tavo.write', questions: 1, answer: declined('tavo.write') },
    { name: 'cancelled', elicit: () => ({ action: 'cancel' }), id: 'tavo.write', questions: 1, answer: declined('tavo.write') },
    { name: 'failing question, confirmed in the app', elicit: () => { throw new Error('no dialog'); }, id: 'tavo.confirming', questions: 1, state: 'done' },
    { name: 'failing question, refused in the app', elicit: () => { throw new Error('no dialog'); }, id: 'tavo.confirming', questions: 1, inApp: 'deny', state: 'failed', answer: { ok: false, error: REFUSED_IN_APP } },
    { name: 'no elicitation, confirmed in the app', id: 'tavo.confirming', questions: 0, state: 'done' },
    { name: 'failing question, nobody else can ask', elicit: () => { throw new Error('no dialog'); }, id: 'tavo.write', questions: 1, answer: { error: cannotAsk('tavo.write') } },
    { name: 'no elicitation, nobody else can ask', id: 'tavo.write', questions: 0, answer: { error: cannotAsk('tavo.write') } },
    { name: 'a NULL result', elicit: accept, id: 'tavo.null', questions: 1, state: 'done', answer: { ok: true, result: {} } },
    { name: 'a result that is no JSON', elicit: accept, id: 'tavo.text', questions: 1, state: 'done', answer: { ok: true, result: 'Gebucht.' } },
    { name: 'a failing run', elicit: accept, id: 'tavo.fails', questions: 1, state: 'failed', answer: { ok: false, error: 'Kein Projekt' } },
    { name: 'unknown', elicit: accept, id: 'tavo.Write', questions: 0, answer: { error: 'unknown action: tavo.Write (not in registry)' } },
    { name: 'user-only', elicit: accept, id: 'pelu.record', questions: 0, answer: { error: 'pelu.record can only be started by the user in the zarvo apps (it records, dictates, notifies another person or opens a call); it is not invocable through MCP. Nothing was started. Tell the user they can start it themselves, e.g. from the app or its Ctrl/Cmd+K palette.' } },
    { name: 'not marked safe', elicit: accept, id: 'tavo.startTimer', questions: 0, answer: { error: 'tavo.startTimer is not offered to other applications by Tavo; it is not invocable through MCP. Nothing was started.' } },
    { name: 'missing parameter', elicit: accept, id: 'tavo.needs', params: { what: 1 }, questions: 0, answer: { error: "missing required param 'who' for tavo.needs" } },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      tavo.write({ actions: ACTIONS, answers: ANSWERS, confirm: c.inApp ?? 'allow' });
      const session = await connect(box.env, { elicit: c.elicit });
      try {
        const before = queueRows(box.container);
        const params = c.params ?? { n: 1 };
        const answer = await invoke(session, c.id, params);
        assert.equal(answer.isError, false);
        assert.equal(session.questions.length, c.questions);
        const rows = queueRows(box.container);
        if (!c.state) {
          assert.equal(rows.length, before.length);
          assert.deepEqual(answer.json, c.answer);
          return;
        }
        assert.equal(rows.length, before.length + 1);
        const row = rows.at(-1);
        assert.deepEqual([row.actionId, row.state, row.params], [c.id, c.state, JSON.stringify(params)]);
        assert.deepEqual(answer.json, { id: row.id, ...(c.answer ?? { ok: true, result: params }) });
        assert.ok(answer.text.includes('\n  "id": '));
      } finally {
        await session.close();
      }
    });
  }

  test('the question names the action and shows twelve clean parameters', async () => {
    const session = await connect(box.env, { elicit: () => ({ action: 'accept' }) });
    try {
      const params = { 'a\nAllow it?': 'x\ny', b: 'z'.repeat(500) };
      for (let i = 0; i < 13; i += 1) params[`k${String(i).padStart(2, '0')}`] = i;
      const answer = await invoke(session, 'tavo.write', params);
      assert.deepEqual(answer.json.result, params);
      const lines = session.questions[0].message.split('\n');
      assert.deepEqual(lines, ['An AI assistant wants to run this Tavo action:', 'Write it (tavo.write)',
        'aAllow it?: xy', `b: ${'z'.repeat(200)}`, ...[...Array(10).keys()].map((i) => `k0${i}: ${i}`), 'Allow it?']);
      assert.deepEqual(session.questions[0].requestedSchema, {
        type: 'object', properties: { allow: { type: 'boolean', title: 'Allow', description: 'Allow this once', default: true } }, required: ['allow'] });
    } finally {
      await session.close();
    }
  });

  test('without params the action gets {}', async () => {
    const session = await connect(box.env, { elicit: () => ({ action: 'accept' }) });
    try {
      const answer = await invoke(session, 'tavo.quickTrack');
      assert.deepEqual(answer.json.result, {});
      assert.equal(queueRows(box.container).at(-1).params, '{}');
    } finally {
      await session.close();
    }
  });

  test('a tools/call without id queues nothing', async () => {
    const before = queueRows(box.container).length;
    const call = { jsonrpc: '2.0', method: 'tools/call', params: { name: 'invoke_action', arguments: { action_id: 'tavo.read' } } };
    const run = await rawSession(box.env, [
      JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize', params: {} }),
      JSON.stringify(call), JSON.stringify([call]),
      JSON.stringify({ jsonrpc: '2.0', id: 2, method: 'ping' })]);
    assert.equal(run.code, 0);
    assert.deepEqual(run.lines.map((l) => JSON.parse(l).id), [1, 2]);
    assert.equal(queueRows(box.container).length, before);
    // Tavo ran all along, so no server started it.
    assert.deepEqual(tavo.starts().map((s) => s.argv[0]), ['app']);
  });
});

describe('invoke_action starting Tavo', () => {
  test('two servers start the stopped application once, detached and in the background', async () => {
    const box = makeContainer();
    const tavo = installApp(box, 'tavo', { actions: ACTIONS });
    await (await runApp(box, tavo)).stop();
    const first = await connect(box.env);
    const second = await connect(box.env);
    let started;
    try {
      const answers = await Promise.all([invoke(first, 'tavo.read', { n: 1 }), invoke(second, 'tavo.read', { n: 2 })]);
      assert.deepEqual(answers.map((a) => [a.json.ok, a.json.result]), [[true, { n: 1 }], [true, { n: 2 }]]);
      const starts = tavo.starts().filter((s) => s.argv[0] !== 'app');
      assert.equal(starts.length, 1);
      [started] = starts;
      assert.deepEqual(started.argv, ['--background']);
      assert.equal(started.sid, started.pid);
      assert.equal(started.pgid, started.pid);
      assert.equal(started.cwd, tavo.dir);
      assert.equal(started.container, box.container);
      assert.ok(![first.pid, second.pid].includes(started.ppid));
      const fds = Object.entries(started.fds).filter(([, target]) => !target.startsWith('/proc/'));
      assert.deepEqual(fds, [['0', '/dev/null'], ['1', '/dev/null'], ['2', '/dev/null']]);
    } finally {
      await first.close();
      await second.close();
    }
    // The client's close ends each server; the application it started goes on.
    await until(() => !alive(first.pid) && !alive(second.pid));
    assert.ok(alive(started.pid));
    process.kill(started.pid, 'SIGTERM');
    await until(() => !alive(started.pid));
    box.remove();
  });

  test('an application in the default container is not told where it is', async () => {
    const box = makeContainer({ inDefaultFolder: true });
    const tavo = installApp(box, 'tavo', { actions: ACTIONS });
    await (await runApp(box, tavo)).stop();
    const session = await connect(box.env);
    try {
      assert.equal((await invoke(session, 'tavo.read')).json.ok, true);
      const [started] = tavo.starts().filter((s) => s.argv[0] !== 'app');
      assert.equal(started.container, null);
      process.kill(started.pid, 'SIGTERM');
      await until(() => !alive(started.pid));
    } finally {
      await session.close();
      box.remove();
    }
  });

  test('an application without a registration, or with one not named like it, is not started; the run waits 8 s', async () => {
    const pendingNote = 'target app did not take the request up within 8s; unless it does within 2 minutes of enqueueing, it expires unrun';
    const unregistered = async () => {
      const box = makeContainer();
      const session = await connect({ ...box.env, ZARVO_MCP_LOG: 'debug' });
      try {
        const answer = await invoke(session, 'ranvo.report');
        const [row] = queueRows(box.container);
        assert.deepEqual(answer.json, { id: row.id, queued: true, state: 'pending', note: pendingNote });
        assert.equal(row.state, 'pending-app');
        assert.match(session.stderr(), /action for ranvo: app not registered in the container; relying on the change bus/);
      } finally {
        await session.close();
        box.remove();
      }
    };
    const misnamed = async () => {
      const box = makeContainer();
      const tavo = installApp(box, 'tavo', { actions: ACTIONS }, 'launcher');
      await (await runApp(box, tavo)).stop();
      const session = await connect(box.env);
      try {
        const answer = await invoke(session, 'tavo.read');
        assert.equal(answer.json.note, pendingNote);
        assert.ok(session.stderr().includes(`not starting tavo (${tavo.program}): registered executable is not named like the app`));
        assert.deepEqual(tavo.starts().map((s) => s.argv[0]), ['app']);
      } finally {
        await session.close();
        box.remove();
      }
    };
    await Promise.all([unregistered(), misnamed()]);
  });
});
