// get_meeting_transcript against a meetings database that Python's sqlite3 keeps, as the
// meetings application would: WAL mode, segments appended while the server reads.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const peluSchema = fileURLToPath(new URL('../data/pelu_schema.sql', import.meta.url));

import { callTool, connect, makeContainer, share } from './harness.mjs';

const seed = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("PRAGMA journal_mode = WAL")
db.executescript(open(sys.argv[2]).read())
db.executescript("""
INSERT INTO meetings VALUES (1, '0b6c1f3e-0000-4000-8000-000000000001', 'Planning', '2026-03-01T09:00:00Z', NULL, NULL, '["Ann"]', 'meeting');
INSERT INTO action_items (meeting_id, kind, text, assignee, done) VALUES (1, 'todo', 'Book room', NULL, 0);
""")
db.commit()
`;

// Appends one segment per transaction until told to stop on standard input.
const writer = `
import sqlite3, sys, threading
db = sqlite3.connect(sys.argv[1], timeout=10)
stop = threading.Event()
threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
n = 0
print("writing", flush=True)
while not stop.is_set():
    db.execute("INSERT INTO transcript_segments (meeting_id, speaker_label, start_ms, end_ms, text) VALUES (1, 'Ann', ?, ?, 'line')", (n * 10, n * 10 + 5))
    db.commit()
    n += 1
print(n, flush=True)
`;

function meetingsBox() {
  const box = makeContainer({ seed: true });
  const folder = path.join(box.home.folders.XDG_DATA_HOME, 'pelu');
  fs.mkdirSync(folder, { recursive: true });
  const database = path.join(folder, 'pelu.sqlite');
  const made = spawnSync('python3', ['-c', seed, database, peluSchema], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  share(box.container, 'pelu');
  return { ...box, database };
}

describe('the meetings reader through the server', () => {
  test('confirmed reads see whole transactions while the meetings application writes', async () => {
    const box = meetingsBox();
    const session = await connect(box.env);
    const python = spawn('python3', ['-c', writer, box.database], { stdio: ['pipe', 'pipe', 'inherit'] });
    let output = '';
    const started = new Promise((resolve) => python.stdout.on('data', (chunk) => { output += chunk; if (output.includes('writing')) resolve(); }));
    const ended = new Promise((resolve) => python.on('exit', resolve));
    try {
      await started;
      let previous = -1;
      for (let i = 0; i < 40; i++) {
        const answer = await callTool(session.client, 'get_meeting_transcript',
          { uuid: 'zarvo:pelu/meeting/0b6c1f3e-0000-4000-8000-000000000001', sensitive_data_confirmed: true });
        assert.equal(answer.isError, false);
        assert.equal(answer.json.title, 'Planning', answer.text);
        const segments = answer.json.transcriptSegments;
        assert.ok(segments.length >= previous);
        segments.forEach((segment, n) => assert.equal(segment.startMs, n * 10));
        previous = segments.length;
      }
      python.stdin.end();
      assert.equal(await ended, 0);
      const last = await callTool(session.client, 'get_meeting_transcript', { sensitive_data_confirmed: true });
      assert.equal(last.json.transcriptSegments.length, Number(output.split('\n')[1]));
      assert.deepEqual(last.json.actionItems, [{ done: false, kind: 'todo', text: 'Book room' }]);
    } finally {
      python.kill();
      await session.close();
      box.remove();
    }
  });

  test('no database is an error object and none is made; unconfirmed never opens the file', async () => {
    const box = meetingsBox();
    const session = await connect(box.env);
    try {
      const elsewhere = path.join(box.home.dir, 'elsewhere');
      const moved = await connect({ ...box.env, PELU_DATA_DIR: elsewhere });
      try {
        const missing = await callTool(moved.client, 'get_meeting_transcript', { sensitive_data_confirmed: true });
        assert.equal(missing.isError, false);
        assert.deepEqual(missing.json,
          { error: `no pelu database at ${elsewhere}/pelu.sqlite — is pelu installed/has it run at least once?` });
        assert.equal(fs.existsSync(elsewhere), false);
      } finally {
        await moved.close();
      }
      fs.chmodSync(box.database, 0o000);
      const unconfirmed = await callTool(session.client, 'get_meeting_transcript', {});
      assert.equal(unconfirmed.isError, true);
      assert.match(unconfirmed.text, /^Sensitive pelu transcript/);
      fs.chmodSync(box.database, 0o600);
      const unknown = await callTool(session.client, 'get_meeting_transcript', { uuid: 'x/', sensitive_data_confirmed: true });
      assert.deepEqual(unknown.json, { error: 'no meeting with uuid ' });
    } finally {
      await session.close();
      box.remove();
    }
  });
});
