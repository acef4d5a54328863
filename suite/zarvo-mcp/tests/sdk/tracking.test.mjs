// setup_tracking through the real server: the user's answer or the client's workspace folders
// decide, and the written hook commands append session events when Claude Code runs them.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { describe, test } from 'node:test';

import { callTool, connect, makeContainer } from './harness.mjs';

function trackingBox() {
  const box = makeContainer({ seed: false });
  const temporary = path.join(box.home.dir, 'tmp');
  fs.mkdirSync(temporary);
  const project = path.join(box.home.dir, 'code', 'repo');
  fs.mkdirSync(project, { recursive: true });
  return { ...box, project, env: { ...box.env, TMPDIR: temporary } };
}

const uri = (folder) => pathToFileURL(folder).href;

describe('setup_tracking', () => {
  const cases = [
    { name: 'yes', elicit: () => ({ action: 'accept', content: { allow: true } }), written: true },
    { name: 'accept without content', elicit: () => ({ action: 'accept' }), written: true },
    { name: 'no', elicit: () => ({ action: 'accept', content: { allow: false } }), text: /^Error: the user declined setting up tracking/ },
    { name: 'decline', elicit: () => ({ action: 'decline' }), text: /^Error: the user declined/ },
    { name: 'failing question, roots inside', elicit: () => { throw new Error('no dialog'); }, roots: (box) => [{ uri: uri(path.dirname(box.project)) }], written: true },
    { name: 'roots outside', roots: () => [{ uri: 'file:///srv' }], text: /is outside this client's workspace folders; setup_tracking writes only inside them/ },
    { name: 'roots empty', roots: () => [], text: /is outside this client's workspace folders/ },
    { name: 'neither', text: /^Error: setup_tracking needs the user's confirmation of the folder/ },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const box = trackingBox();
      const session = await connect(box.env, { elicit: c.elicit, roots: c.roots?.(box) });
      try {
        const answer = await callTool(session.client, 'setup_tracking', { project: 'Web', client: 'Acme', directory: box.project });
        if (c.text) {
          assert.equal(answer.isError, true);
          assert.match(answer.text, c.text);
          assert.match(answer.text, /Nothing was written\./);
          assert.equal(fs.existsSync(path.join(box.project, '.tavo')), false);
          assert.equal(fs.existsSync(path.join(box.home.dir, '.tavo')), false);
          return;
        }
        assert.equal(answer.isError, false, answer.text);
        assert.match(answer.text, /^Tracking set up for project "Acme \/ Web" in /);
        assert.equal(fs.readFileSync(path.join(box.project, '.tavo'), 'utf8'), 'Acme / Web\n');
        const script = path.join(box.home.dir, '.tavo', 'tavo-agent-hook.sh');
        assert.equal(fs.statSync(script).mode & 0o777, 0o755);
        const settings = JSON.parse(fs.readFileSync(path.join(box.project, '.claude', 'settings.local.json'), 'utf8'));
        assert.deepEqual(Object.keys(settings.hooks).sort(), ['PostToolUse', 'SessionEnd', 'SessionStart', 'Stop', 'UserPromptSubmit']);
        const command = settings.hooks.SessionStart[0].hooks[0].command;
        assert.ok(command.startsWith(`ZARVO_CONTAINER_DIR='${box.container}' sh '${script}' --tool claude start`), command);
        const ran = spawnSync('/bin/sh', ['-c', command], {
          cwd: box.project, env: { HOME: box.home.dir, PATH: '/usr/bin:/bin' },
          input: JSON.stringify({ session_id: 'abc', cwd: box.project }), encoding: 'utf8',
        });
        assert.equal(ran.status, 0, ran.stderr);
        const line = JSON.parse(fs.readFileSync(path.join(box.container, 'ai-sessions', 'claude-abc.jsonl'), 'utf8'));
        assert.equal(line.kind, 'start');
        assert.equal(line.project, 'Acme / Web');
        if (c.elicit) {
          assert.equal(session.questions.length, 1);
          assert.equal(session.questions[0].message,
            `Set up automatic Tavo time tracking for project "Web" in this folder?\n${box.project}\nThis writes a .tavo file and Claude Code hooks (.claude/settings.local.json) there.`);
        }
      } finally {
        await session.close();
        box.remove();
      }
    });
  }

  test('a project with line feeds stays one line in the question and the marker', async () => {
    const box = trackingBox();
    const session = await connect(box.env, { elicit: () => ({ action: 'accept' }) });
    try {
      const answer = await callTool(session.client, 'setup_tracking', { project: 'Web\n/etc\nok', directory: box.project });
      assert.equal(answer.isError, false, answer.text);
      assert.equal(session.questions[0].message.split('\n').length, 3);
      assert.equal(fs.readFileSync(path.join(box.project, '.tavo'), 'utf8'), 'Web /etc ok\n');
      const temporary = await callTool(session.client, 'setup_tracking', { project: 'Web', directory: box.env.TMPDIR });
      assert.match(temporary.text, /a system folder is not a project folder\. Nothing was written\.$/);
    } finally {
      await session.close();
      box.remove();
    }
  });
});
