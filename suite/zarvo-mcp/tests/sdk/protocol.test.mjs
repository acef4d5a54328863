// The protocol as a client meets it: the SDK client's handshake, listings, prompts and
// resources, and what a raw driver sends that the SDK never would.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import Ajv from 'ajv';

import { callTool, connect, makeContainer, seededSession, rawSession, server } from './harness.mjs';

const INIT = (params = {}) => JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize', params });

describe('the SDK client', () => {
  const session = seededSession();

  test('initializes with the server name, version, capabilities and instructions', () => {
    const { client } = session;
    assert.deepEqual(client.getServerVersion(), { name: 'zarvo', version: '1.8.0' });
    assert.deepEqual(client.getServerCapabilities(), { prompts: { listChanged: false }, tools: { listChanged: false } });
    const instructions = client.getInstructions();
    for (const phrase of ['NOT a countdown, alarm or pomodoro app', 'Route suite requests directly:', 'Privacy:',
      'The flag alone releases nothing', 'Writes:', 'Two DIFFERENT Tavo requests — do not confuse them:',
      '"tavo.quickTrack"', 'Ctrl/Cmd+K palette']) {
      assert.ok(instructions.includes(phrase), phrase);
    }
  });

  test('lists ten tools in order, whose schemas compile and carry no defaults', async () => {
    const { tools } = await session.client.listTools();
    assert.deepEqual(tools.map((t) => t.name), ['search', 'get_node', 'traverse', 'list_projects', 'list_actions',
      'invoke_action', 'get_meeting_transcript', 'list_nodes', 'get_engagement_summary', 'setup_tracking']);
    const required = Object.fromEntries(tools.map((t) => [t.name, t.inputSchema.required]));
    assert.deepEqual(required, {
      search: ['query'], get_node: ['urn'], traverse: ['from'], list_projects: undefined, list_actions: undefined,
      invoke_action: ['action_id'], get_meeting_transcript: undefined, list_nodes: ['node_type'],
      get_engagement_summary: undefined, setup_tracking: ['project'],
    });
    const ajv = new Ajv({ strict: true });
    for (const tool of tools) {
      assert.equal(JSON.stringify(tool).includes('"default"'), false, tool.name);
      assert.equal(tool._meta, undefined, tool.name);
      ajv.compile(tool.inputSchema);
    }
    assert.ok(tools[5].inputSchema.properties.action_id.description.includes('tavo.quickTrack'));
  });

  test('expands the prompts and refuses what they cannot take', async () => {
    const { prompts } = await session.client.listPrompts();
    assert.deepEqual(prompts.map((p) => [p.name, p.arguments.map((a) => a.required)]),
      [['week_review', [false]], ['prepare_invoice', [true]], ['meeting_follow_up', []]]);
    const invoice = await session.client.getPrompt({ name: 'prepare_invoice', arguments: { client: ' Acme\t\n GmbH ' } });
    assert.match(invoice.messages[0].content.text, /^Prepare an invoice for the client "Acme GmbH"\.\n/);
    const week = await session.client.getPrompt({ name: 'week_review' });
    assert.match(week.messages[0].content.text, /the current week \(Monday to today\)/);
    await assert.rejects(session.client.getPrompt({ name: 'Week_review' }),
      (e) => e.code === -32602 && e.message.includes('Invalid params: unknown prompt: Week_review'));
    await assert.rejects(session.client.getPrompt({ name: 'prepare_invoice', arguments: { client: '   ' } }),
      (e) => e.code === -32602 && e.message.includes('Invalid params: missing required argument: client'));
  });

  test('answers resources/read with its two errors', async () => {
    for (const uri of ['ui://zarvo/search-results.html/', 'UI://ZARVO/SEARCH-RESULTS.HTML']) {
      await assert.rejects(session.client.readResource({ uri }),
        (e) => e.code === -32002 && e.message.includes(`Resource not found: ${uri}`));
    }
    await assert.rejects(session.client.request({ method: 'resources/read', params: {} },
      (await import('@modelcontextprotocol/sdk/types.js')).ReadResourceResultSchema),
    (e) => e.code === -32602 && e.message.includes('Invalid params: missing uri'));
  });

  test('answers every refusal of the router as a tool result', async () => {
    const { client } = session;
    await assert.rejects(client.request({ method: 'tools/call', params: { name: 42 } },
      (await import('@modelcontextprotocol/sdk/types.js')).CallToolResultSchema),
    (e) => e.code === -32602 && e.message.includes('Invalid params: missing tool name'));
    assert.deepEqual(await callTool(client, 'Search', {}), { isError: true, text: 'Unknown tool: Search', json: undefined });
    const arrayArguments = await client.request({ method: 'tools/call', params: { name: 'search', arguments: ['q'] } },
      (await import('@modelcontextprotocol/sdk/types.js')).CallToolResultSchema);
    assert.equal(arrayArguments.content[0].text, "Missing 'query'.");
    const limits = await Promise.all([-5, 1, 2.5, '10', undefined].map((limit) => callTool(client, 'search', { query: 'acme', limit })));
    const all = limits[4].json.length;
    assert.ok(all > 1);
    assert.deepEqual(limits.map((r) => r.json.length), [0, 1, all, all, all]);
    const unconfirmed = await callTool(client, 'list_nodes', { node_type: 'task', sensitive_data_confirmed: 'true' });
    assert.equal(unconfirmed.isError, true);
    assert.match(unconfirmed.text, /^Sensitive pelu meeting content/);
    const forString = await callTool(client, 'traverse', { from: 'zarvo:pelu/meeting/m1', edge_types: 'for', depth: 1 });
    assert.equal(forString.json.nodes.length, 3);
  });
});

describe('the raw line driver', () => {
  let box;
  before(() => { box = makeContainer({ seed: false }); });
  after(() => box.remove());

  test('a second initialize switches the flags off again', async () => {
    const ui = { capabilities: { elicitation: {}, extensions: { 'io.modelcontextprotocol/ui': { mimeTypes: ['text/html;profile=mcp-app'] } } } };
    const run = await rawSession(box.env, [INIT(ui), JSON.stringify({ id: 2, method: 'resources/list' }), INIT({}),
      JSON.stringify({ id: 3, method: 'initialize' }), JSON.stringify({ id: 4, method: 'initialize', params: { protocolVersion: '2024-11-05' } })]);
    assert.equal(run.code, 0);
    const answers = run.lines.map((l) => JSON.parse(l));
    assert.ok(answers[0].result.capabilities.resources);
    assert.deepEqual(answers[1].result.resources.map((r) => r.uri),
      ['ui://zarvo/time-entries.html', 'ui://zarvo/meeting-recap.html', 'ui://zarvo/search-results.html']);
    assert.ok(answers[1].result.resources.every((r) => r.text === undefined));
    assert.equal(answers[2].result.capabilities.resources, undefined);
    assert.equal(answers[3].result.protocolVersion, '2025-06-18');
    assert.equal(answers[4].result.protocolVersion, '2024-11-05');
    assert.equal(run.stderr, '');
  });

  test('the end of input ends the program with 0 and nothing on standard error', async () => {
    const run = await rawSession(box.env, []);
    assert.equal(run.code, 0);
    assert.equal(run.stderr, '');
    assert.equal(run.stdout, '');
  });

  test('the end of input during a list_nodes question refuses and ends with 0', async () => {
    const seeded = makeContainer();
    try {
      const run = await rawSession(seeded.env, [INIT({ capabilities: { elicitation: {} } }),
        JSON.stringify({ id: 2, method: 'tools/call', params: { name: 'list_nodes', arguments: { node_type: 'decision', sensitive_data_confirmed: true } } })]);
      assert.equal(run.code, 0);
      assert.equal(run.stderr, '');
      assert.equal(JSON.parse(run.lines[1]).method, 'elicitation/create');
      const answer = JSON.parse(run.lines[2]);
      assert.equal(answer.result.isError, true);
      assert.match(answer.result.content[0].text, /^The user has not allowed AI assistants to read their pelu meeting content/);
    } finally {
      seeded.remove();
    }
  });

  test('a closed standard output ends the program with 0, silently', async () => {
    const lines = Array.from({ length: 2000 }, (_, i) => JSON.stringify({ id: i, method: 'tools/list' }));
    const run = await rawSession(box.env, lines, { closeStdout: true });
    assert.equal(run.code, 0);
    assert.equal(run.stderr, '');
  });

  test('a line that is not UTF-8 ends the program with 1 and one message', async () => {
    const run = await rawSession(box.env, [Buffer.from([0x7b, 0xff, 0x7d])]);
    assert.equal(run.code, 1);
    assert.equal(run.stderr, 'zarvo-mcp: stream did not contain valid UTF-8\n');
  });

  test('the command line: only the exact version words print the version', async () => {
    for (const args of [['-V'], ['--version'], ['-V', 'extra', 'words']]) {
      const run = await rawSession(box.env, [], { args });
      assert.equal(run.stdout, 'zarvo-mcp 1.8.0\n', args.join(' '));
      assert.equal(run.code, 0);
    }
    for (const args of [['-v'], ['--Version'], ['--help'], ['-V\u00a0']]) {
      const run = await rawSession(box.env, [JSON.stringify({ id: 1, method: 'ping' })], { args });
      assert.equal(run.stdout, '{"id":1,"jsonrpc":"2.0","result":{}}\n', args.join(' '));
    }
    // A first argument that is no UTF-8 starts the server too; the shell passes the raw byte.
    const invalid = spawnSync('/bin/sh', ['-c', 'exec "$0" "$(printf \'\\377\')"', server],
      { env: box.env, input: JSON.stringify({ id: 1, method: 'ping' }) + '\n', encoding: 'utf8' });
    assert.equal(invalid.stdout, '{"id":1,"jsonrpc":"2.0","result":{}}\n');
    assert.equal(invalid.status, 0);
  });

  // Only a user without a home folder has no default container: one without a passwd entry.
  test('without a container folder the server does not start', { skip: process.getuid() !== 0 && 'needs root to run as a user without a home' }, async () => {
    const env = { PATH: process.env.PATH };
    const run = await rawSession(env, [JSON.stringify({ id: 1, method: 'ping' })], { uid: 54321, gid: 54321 });
    assert.equal(run.code, 1);
    assert.equal(run.stderr, 'zarvo-mcp: zarvo container unavailable\n');
    assert.equal(run.stdout, '');
  });

  test('ZARVO_MCP_LOG=trace keeps standard output pure protocol', async () => {
    const seeded = makeContainer();
    try {
      const lines = [INIT({}), JSON.stringify({ id: 2, method: 'tools/call', params: { name: 'search', arguments: { query: 'acme' } } }),
        JSON.stringify({ id: 3, method: 'tools/call', params: { name: 'get_engagement_summary' } })];
      const run = await rawSession({ ...seeded.env, ZARVO_MCP_LOG: 'trace' }, lines);
      assert.equal(run.code, 0);
      assert.equal(run.lines.length, 3);
      for (const line of run.lines) assert.equal(JSON.parse(line).jsonrpc, '2.0');
      assert.match(run.stderr, /DEBUG zarvo_mcp::server: serving the suite container /);
      assert.doesNotMatch(run.stderr, /\x1b\[/);
    } finally {
      seeded.remove();
    }
  });

  test('32 MiB lines: a search query is answered, non-JSON gets a short parse error, memory stays bounded', async () => {
    const seeded = makeContainer();
    const size = 32 * 1024 * 1024;
    const child = spawn(server, [], { env: seeded.env, stdio: ['pipe', 'pipe', 'pipe'] });
    let buffer = '';
    const waiters = [];
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      let newline;
      while ((newline = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, newline);
        buffer = buffer.slice(newline + 1);
        waiters.shift()?.(line);
      }
    });
    const nextLine = () => new Promise((resolve) => waiters.push(resolve));
    try {
      const query = 'acme ' + 'x'.repeat(size);
      let answer = nextLine();
      child.stdin.write(JSON.stringify({ id: 1, method: 'tools/call', params: { name: 'search', arguments: { query } } }) + '\n');
      const found = JSON.parse(await answer);
      assert.equal(found.result.isError, false);
      answer = nextLine();
      child.stdin.write('y'.repeat(size) + '\n');
      const refused = await answer;
      assert.ok(refused.length < 200, refused.slice(0, 300));
      assert.equal(JSON.parse(refused).error.code, -32700);
      const status = fs.readFileSync(`/proc/${child.pid}/status`, 'utf8');
      const peakKiB = Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]);
      assert.ok(peakKiB * 1024 < 8 * size, `peak ${peakKiB} KiB`);
    } finally {
      child.stdin.end();
      await new Promise((resolve) => child.on('exit', resolve));
      seeded.remove();
    }
  });
});
