// tavo:// links handed over by a second start of the real program, as a browser or another
// program's xdg-open would: timer links, and meeting links whose consent question the X11
// probe answers as a user would. Every outcome is checked in the store file (sqlite3 command
// line) and the program's log. TAVO_PROGRAM names the program, X11_PROBE the probe.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { waitFor, processAlive, makeWorld, run } from './harness.mjs';

const PROGRAM = process.env.TAVO_PROGRAM;
const PROBE = process.env.X11_PROBE;
assert.ok(PROGRAM && fs.existsSync(PROGRAM), 'TAVO_PROGRAM must name the built program');
assert.ok(PROBE && fs.existsSync(PROBE), 'X11_PROBE must name the built X11 probe');

const world = makeWorld('links');
const store = path.join(world.dir, 'data', 'tavo.sqlite');
let program;

function query(sql) {
  const out = execFileSync('sqlite3', ['-readonly', '-cmd', '.timeout 10000', '-json', store, sql], { encoding: 'utf8' });
  return out.trim() ? JSON.parse(out) : [];
}

function logCount(text) {
  return world.log().split(text).length - 1;
}

async function hand(link) {
  const second = await run(PROGRAM, [link], { env: world.env });
  assert.equal(second.code, 0, second.output);
}

function windowTitles() {
  const result = spawnSync(PROBE, ['titles'], { encoding: 'utf8' });
  return result.status === 0 ? result.stdout.split('\n').filter(Boolean) : [];
}

// Types the keys into the dialog of the title, one after the other.
async function answerDialog(title, keys) {
  await waitFor(`the dialog "${title}"`, () => windowTitles().includes(title));
  for (const key of keys) {
    const typed = spawnSync(PROBE, ['key', title, key], { encoding: 'utf8' });
    assert.equal(typed.status, 0, `typing ${key} into "${title}"`);
  }
  await waitFor(`the dialog "${title}" to close`, () => !windowTitles().includes(title));
}

// The meetings application's projection, knowing one meeting.
function suiteKnows(meetingId) {
  const db = path.join(world.env.ZARVO_CONTAINER_DIR, 'pelu.projection.sqlite');
  execFileSync('sqlite3', [db, `CREATE TABLE IF NOT EXISTS nodes (rowid INTEGER PRIMARY KEY, urn TEXT NOT NULL UNIQUE);
    INSERT INTO nodes (urn) VALUES ('zarvo:pelu/meeting/${meetingId}');`]);
}

before(async () => {
  program = spawn(PROGRAM, [], { env: world.env, stdio: 'ignore' });
  await waitFor('the set-up hook', () => world.log().includes('quit on session end: listening for'), 30000);
});

after(() => {
  if (program && processAlive(program.pid)) program.kill('SIGKILL');
});

function running() {
  return query('SELECT entry_description AS d FROM time_entry WHERE is_running = 1');
}

test('timer links from a second start reach agent tracking: a start asks first, a stop acts at once', async () => {
  await waitFor('agent tracking', () => world.log().includes('agent tracking started ('));
  await hand('tavo://timer/start?session=s1&project=General&note=Fix%20login');
  await answerDialog('Start timer?', ['Escape']);
  await waitFor('the decline', () => world.log().includes('tavo://timer/start declined: nothing written'));
  assert.deepEqual(running(), []);

  // The buttons are Decline, Allow, Cancel; the first has the focus.
  await hand('tavo://timer/start?session=s1&project=General&note=Fix%20login');
  await answerDialog('Start timer?', ['Tab', 'Return']);
  await waitFor('the session timer', () => running().length === 1);
  assert.deepEqual(running(), [{ d: 'Fix login' }]);
  await hand('tavo://timer/stop?session=s1');
  await waitFor('the stop', () => running().length === 0);

  await hand('tavo://timer/start/?session=s1&project=p');
  await waitFor('the invalid link', () => world.log().includes('tavo://timer: invalid deep link'));
  await hand('tavo://timer/start?session=a%zz&project=p');
  await waitFor('the unparseable link', () => world.log().includes('tavo:// link not parseable'));
  assert.deepEqual(query('SELECT COUNT(*) AS n FROM time_entry'), [{ n: 1 }]);
  assert.ok(processAlive(program.pid), 'the first instance keeps running');
});

test('a new meeting is added only when the user allows it', async () => {
  const link = 'tavo://meeting?source=zoom&id=weekly-1&start=1741334400&end=1741338000&title=Weekly%20sync';
  await hand(link);
  await answerDialog('Add meeting?', ['Escape']);
  await waitFor('the decline', () => logCount('tavo://meeting declined: nothing written') === 1);
  assert.deepEqual(query("SELECT COUNT(*) AS n FROM time_entry WHERE id = 'zoom-weekly-1'"), [{ n: 0 }]);

  // The buttons are Decline, Allow, Cancel; the first has the focus.
  await hand(link);
  await answerDialog('Add meeting?', ['Tab', 'Return']);
  await waitFor('the import', () => world.log().includes('tavo://meeting imported (created: true)'));
  assert.deepEqual(query("SELECT entry_description AS d, duration FROM time_entry WHERE id = 'zoom-weekly-1'"),
    [{ d: 'Weekly sync', duration: 60 }]);
});

test('a meeting the suite knows is imported at once; changing its entry asks first', async () => {
  suiteKnows('known-7');
  const link = 'tavo://meeting?source=pelu&id=known-7&start=1741420800&end=1741424400&title=Planning';
  await hand(link);
  await waitFor('the import', () => logCount('tavo://meeting imported (created: true)') === 2);
  assert.deepEqual(query("SELECT entry_description AS d FROM time_entry WHERE id = 'pelu-known-7'"), [{ d: 'Planning' }]);
  assert.ok(!windowTitles().includes('Add meeting?'), 'no question for a meeting the suite knows');

  const changed = 'tavo://meeting?source=pelu&id=known-7&start=1741420800&end=1741428000&title=Planning%202';
  await hand(changed);
  await answerDialog('Add meeting?', ['Escape']);
  await waitFor('the decline', () => logCount('tavo://meeting declined: nothing written') === 2);
  assert.deepEqual(query("SELECT entry_description AS d FROM time_entry WHERE id = 'pelu-known-7'"), [{ d: 'Planning' }]);

  await hand(changed);
  await answerDialog('Add meeting?', ['Tab', 'Return']);
  await waitFor('the allowed import', () => world.log().includes('tavo://meeting imported (created: false)'));
  assert.deepEqual(query("SELECT COUNT(*) AS n FROM time_entry WHERE id = 'pelu-known-7'"), [{ n: 1 }]);
});

test('a link for an invoiced entry is refused without a question', async () => {
  execFileSync('sqlite3', ['-cmd', '.timeout 10000', store, "UPDATE time_entry SET zg_invoice_ref = 'inv-1' WHERE id = 'pelu-known-7'"]);
  await hand('tavo://meeting?source=pelu&id=known-7&start=1741420800&end=1741431600&title=Billed');
  await waitFor('the refusal', () => world.log().includes('tavo://meeting ignored: the entry is invoiced'));
  assert.ok(!windowTitles().includes('Add meeting?'));
  assert.deepEqual(query("SELECT entry_description AS d FROM time_entry WHERE id = 'pelu-known-7'"), [{ d: 'Planning' }]);
});

test('a store found unreadable at start is reported in a native dialog that OK closes', async () => {
  program.kill('SIGKILL');
  await waitFor('the program to end', () => !processAlive(program.pid));
  for (const suffix of ['-wal', '-shm']) fs.rmSync(store + suffix, { force: true });
  fs.writeFileSync(store, 'this is no SQLite database, it only carries the name of one'.repeat(100));
  const before = logCount('quit on session end: listening for');
  program = spawn(PROGRAM, [], { env: world.env, stdio: 'ignore' });
  await waitFor('the second run', () => logCount('quit on session end: listening for') > before, 30000);
  await answerDialog('Data store unreadable', ['Return']);
  assert.ok(processAlive(program.pid), 'the program goes on with an empty store');
  assert.deepEqual(query('SELECT COUNT(*) AS n FROM time_entry'), [{ n: 0 }]);
});
