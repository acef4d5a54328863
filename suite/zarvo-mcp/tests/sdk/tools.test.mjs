// Every read tool through the official SDK client on a seeded suite store, the sensitive-data
// gate with the client's own elicitation handler, and reads while a sibling writes.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { describe, test } from 'node:test';

import { callTool, connect, makeContainer, seededSession, share } from './harness.mjs';

describe('the read tools on the seeded store', () => {
  const session = seededSession();

  test('search ranks across applications and holds sensitive nodes back', async () => {
    const found = await callTool(session.client, 'search', { query: 'acme' });
    assert.equal(found.isError, false);
    const types = found.json.map((n) => n.type);
    assert.ok(!types.includes('task') && !types.includes('decision'), types.join());
    const invoice = found.json.find((n) => n.type === 'invoice');
    assert.deepEqual(Object.keys(invoice).sort(), ['app', 'redacted', 'timestamp', 'title', 'type', 'urn']);
    assert.equal(invoice.timestamp, '2026-04-01T09:00:00.000Z');
    assert.ok(!found.json.some((n) => n.title === 'Unparsable Acme'));
    assert.deepEqual((await callTool(session.client, 'search', { query: 'acme', limit: 0 })).json, []);
    assert.deepEqual((await callTool(session.client, 'search', { query: '   ' })).json, []);
  });

  test('typed quotes and operators are only letters to the search', async () => {
    const cases = [
      ['O"Brien', ['zarvo:vux/contact/c1']],
      ['a"OR"b', ['zarvo:tavo/timeentry/words']],
      ['"', []],
      ['searchText:x', []],
      ['NEAR(a b)', ['zarvo:tavo/timeentry/words']],
    ];
    for (const [query, urns] of cases) {
      const result = await callTool(session.client, 'search', { query });
      assert.equal(result.isError, false, `${query}: ${result.text}`);
      assert.deepEqual(result.json.map((n) => n.urn), urns, query);
    }
  });

  test('get_node and traverse answer nodes, neighbours and soft errors', async () => {
    const meeting = await callTool(session.client, 'get_node', { urn: 'zarvo:pelu/meeting/m1' });
    assert.equal(meeting.json.node.title, 'Kickoff Acme');
    const dangling = meeting.json.neighbors.find((n) => n.to === 'zarvo:pelu/meeting/gone');
    assert.deepEqual(Object.keys(dangling).sort(), ['edge', 'from', 'to']);
    const task = meeting.json.neighbors.find((n) => n.from === 'zarvo:pelu/task/k1');
    assert.equal(task.node.title, '');
    assert.match(task.node.redacted, /^meeting content needs sensitive_data_confirmed: true/);
    assert.deepEqual((await callTool(session.client, 'get_node', { urn: 'zarvo:mars/meeting/1' })).json,
      { error: 'invalid urn: zarvo:mars/meeting/1' });
    const missing = await callTool(session.client, 'get_node', { urn: 'zarvo:pelu/meeting/none' });
    assert.equal(missing.isError, false);
    assert.deepEqual(missing.json, { error: 'not found: zarvo:pelu/meeting/none' });
    const walk = await callTool(session.client, 'traverse', { from: 'zarvo:pelu/meeting/m1', depth: 10 });
    const urns = walk.json.nodes.map((n) => n.urn);
    assert.equal(new Set(urns).size, urns.length);
    assert.ok(!urns.includes('zarvo:pelu/meeting/m1'));
    assert.equal(urns.filter((u) => u === 'zarvo:ranvo/offer/of1').length, 1);
    assert.ok(urns.includes('zarvo:ranvo/invoice/i1') === false);
    const covers = await callTool(session.client, 'traverse', { from: 'zarvo:tavo/timeentry/t90', edge_types: ['covers', 'nope'] });
    assert.deepEqual(covers.json.nodes.map((n) => n.urn), ['zarvo:ranvo/invoice/i1']);
  });

  test('list_projects, list_actions and list_nodes', async () => {
    const active = await callTool(session.client, 'list_projects');
    assert.deepEqual(active.json.map((p) => [p.name, p.hourlyRate, p.client]),
      [['App', 85.5, 'Beta AG'], ['Big', 1e16, undefined], ['Website', 85, 'Acme GmbH']]);
    assert.ok(active.text.includes('"hourlyRate": 85,') && active.text.includes('"hourlyRate": 1e+16'));
    const all = await callTool(session.client, 'list_projects', { active_only: false });
    assert.deepEqual(all.json.find((p) => p.name === 'Archive'), { id: 'enone', name: 'Archive', status: 'archived', client: 'Acme GmbH' });
    assert.equal((await callTool(session.client, 'list_projects', { active_only: 'no' })).json.length, 3);
    const ranvo = await callTool(session.client, 'list_actions', { app: 'ranvo' });
    assert.deepEqual(ranvo.json.map((a) => a.actionId), ['ranvo.issueInvoice', 'ranvo.report']);
    assert.equal((await callTool(session.client, 'list_actions', { app: 'RANVO' })).json.length, 5);
    const actions = Object.fromEntries((await callTool(session.client, 'list_actions')).json.map((a) => [a.actionId, a]));
    assert.equal(actions['tavo.startTimer'].mcpInvocable, false);
    assert.equal(actions['tavo.quickTrack'].mcpInvocable, undefined);
    assert.equal(actions['pelu.record'].userOnly, 'only the user can start this in the zarvo apps; invoke_action refuses it');
    assert.equal(actions['ranvo.report'].paramSchema, undefined);
    const entries = await callTool(session.client, 'list_nodes', { node_type: 'timeentry', limit: 400 });
    const site = entries.json.find((n) => n.urn === 'zarvo:tavo/timeentry/site');
    assert.equal(site.projectName, 'Website');
    assert.equal(site.client, 'Acme GmbH');
    const broken = entries.json.find((n) => n.urn === 'zarvo:tavo/timeentry/broken');
    assert.equal(broken.props, undefined);
    assert.deepEqual((await callTool(session.client, 'list_nodes', { node_type: 'Meeting' })).json, []);
    assert.equal((await callTool(session.client, 'list_nodes', { node_type: 'meeting' })).json.length, 2);
  });

  test('the engagement summary rounds each entry and names its projects', async () => {
    const summary = (await callTool(session.client, 'get_engagement_summary')).json;
    const ready = Object.fromEntries(summary.ready.map((r) => [r.engagementId, r]));
    assert.deepEqual([ready.eA.readyMinutes, ready.eA.readyCents], [90, 15000]);
    assert.deepEqual([ready.eB.readyMinutes, ready.eB.readyCents], [1, 3]);
    assert.equal(ready.eC.readyMinutes, 45);
    assert.equal(ready.e85.projectName, 'Website');
    assert.equal(ready.e85.client, 'Acme GmbH');
    assert.deepEqual(summary.rateMissing, ['zarvo:tavo/timeentry/norate']);
    assert.deepEqual(summary.unassigned, ['zarvo:tavo/timeentry/noclient']);
  });
});

describe('the gate with the client asking its user', () => {
  test('a confirmed read asks once per call and the answer decides', async () => {
    const box = makeContainer();
    const answers = ['accept', 'decline'];
    const session = await connect(box.env, { elicit: (_, n) => ({ action: answers[n - 1] ?? 'cancel', content: { allow: true } }) });
    try {
      const unconfirmed = await callTool(session.client, 'get_node', { urn: 'zarvo:ranvo/invoice/i1' });
      assert.ok(unconfirmed.json.node.redacted);
      assert.equal(session.questions.length, 0);
      const accepted = await callTool(session.client, 'get_node', { urn: 'zarvo:ranvo/invoice/i1', sensitive_data_confirmed: true });
      assert.equal(accepted.json.node.subtitle, '1.200,00 EUR');
      assert.equal(session.questions.length, 1);
      assert.equal(session.questions[0].message,
        'An AI assistant asks to read your ranvo financial data (invoices, offers, receipts, assets) through the zarvo MCP server (tool get_node). Allow it for this request?');
      const declined = await callTool(session.client, 'get_node', { urn: 'zarvo:ranvo/invoice/i1', sensitive_data_confirmed: true });
      assert.ok(declined.json.node.redacted);
      assert.ok(!declined.text.includes('declined'));
      share(box.container, 'ranvo');
      const shared = await callTool(session.client, 'get_node', { urn: 'zarvo:ranvo/invoice/i1', sensitive_data_confirmed: true });
      assert.equal(shared.json.node.subtitle, '1.200,00 EUR');
      assert.equal(session.questions.length, 2);
      share(box.container, 'ranvo', false);
      const both = await callTool(session.client, 'list_nodes', { node_type: 'decision', sensitive_data_confirmed: true });
      assert.equal(both.isError, true);
      assert.match(both.text, /^The user declined to share their pelu meeting content/);
      assert.equal(session.questions.length, 3);
      const transcript = await callTool(session.client, 'get_meeting_transcript', {});
      assert.match(transcript.text, /^Sensitive pelu transcript/);
      assert.equal(session.questions.length, 3);
    } finally {
      await session.close();
      box.remove();
    }
  });

  test('without elicitation the not-allowed text names the applications', async () => {
    const box = makeContainer();
    const session = await connect(box.env);
    try {
      const refused = await callTool(session.client, 'list_nodes', { node_type: 'offer', sensitive_data_confirmed: true });
      assert.equal(refused.isError, true);
      assert.match(refused.text, /in the settings of ranvo \(MCP section\)/);
      const walk = await callTool(session.client, 'traverse', { from: 'zarvo:pelu/meeting/m1', sensitive_data_confirmed: true });
      const held = walk.json.nodes.filter((n) => n.redacted).map((n) => n.type).sort();
      assert.deepEqual(held, ['decision', 'offer', 'task']);
    } finally {
      await session.close();
      box.remove();
    }
  });
});

describe('larger stores and a busy sibling', () => {
  test('of 6,000 entries the oldest unbilled one is ready', async () => {
    const box = makeContainer({ entries: 6000 });
    const session = await connect(box.env);
    try {
      const summary = (await callTool(session.client, 'get_engagement_summary')).json;
      assert.ok(summary.scanned >= 6000);
      assert.ok(summary.ready.some((r) => r.engagementId === 'eOld' && r.readyMinutes === 60), JSON.stringify(summary.ready));
    } finally {
      await session.close();
      box.remove();
    }
  });

  test('300 mixed reads succeed while a sibling writes', async () => {
    const box = makeContainer();
    const churn = spawn(process.env.ZARVO_MCP_SIBLING, ['churn', box.container], { stdio: ['ignore', 'pipe', 'inherit'] });
    await new Promise((resolve) => churn.stdout.once('data', resolve));
    const session = await connect(box.env);
    try {
      const calls = [
        ['search', { query: 'churn acme' }],
        ['get_node', { urn: 'zarvo:pelu/meeting/m1' }],
        ['traverse', { from: 'zarvo:pelu/meeting/m1', depth: 2 }],
        ['list_nodes', { node_type: 'timeentry' }],
        ['get_engagement_summary', {}],
        ['list_projects', {}],
      ];
      for (let i = 0; i < 300; i++) {
        const [name, args] = calls[i % calls.length];
        const result = await callTool(session.client, name, args);
        assert.equal(result.isError, false, `${name}: ${result.text}`);
      }
    } finally {
      await session.close();
      churn.kill('SIGTERM');
      await new Promise((resolve) => churn.on('exit', resolve));
      box.remove();
    }
  });
});
