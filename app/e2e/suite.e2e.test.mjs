// The suite sync of the real `tavo` program under xvfb-run, with a second suite application
// beside it (test-support/programs/suite_peer.py, which writes the suite store with plain SQL
// under its lock files): the clients reach the suite store, queued "tavo.quickTrack" and
// "tavo.stopTimer" actions run the timer, and clients are deleted, archived, deleted for good
// while the suite still uses them (archived again), and restored, each step checked in both
// stores.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './harness.mjs';
import { INTERNAL, invoke, ok, setUpCatalog, sql, startMain } from './program.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PEER = path.join(here, '..', '..', 'test-support', 'programs', 'suite_peer.py');
const peer = (...args) => execFileSync('python3', [PEER, ...args], { encoding: 'utf8' }).trim();

test('the suite sync publishes, runs queued actions and retires clients in both stores', async (t) => {
  const { world, driver, db } = await startMain(t, 'suite-sync', 'page=kunden');
  const container = path.join(world.dir, 'zarvo');
  const core = path.join(container, 'core.sqlite');
  const { clientId, projectId } = await setUpCatalog(driver);
  const project = (name) => ok(driver, 'create_project', {
    input: { clientId, name, projectDescription: null, hourlyRate: 0, billableDefault: true, roundingIncrementMinutes: 0, budgetAmount: 0 },
  });
  const alpha = await project('Alpha');
  await project('Alphabet');
  const bare = await ok(driver, 'create_client', {
    input: { name: 'Bare', color: null, currencyCode: 'EUR', hourlyRate: 0, roundingIncrementMinutes: 0, roundingMode: null },
  });

  // Published: the organisations (not the internal client) and the engagements.
  const orgs = () => sql(core, 'SELECT id, name FROM organizations ORDER BY name');
  await waitFor('the organisations in the suite store', () => orgs().length === 2);
  assert.deepEqual(orgs(), [{ id: bare.toLowerCase(), name: 'Bare' }, { id: clientId.toLowerCase(), name: 'Nordlicht GmbH' }]);
  assert.equal(orgs().some((o) => o.id === INTERNAL.toLowerCase()), false);
  await waitFor('the engagements', () => sql(core, 'SELECT count(*) AS n FROM engagements')[0].n === 3);
  assert.equal(sql(core, "SELECT count(*) AS n FROM action_registry WHERE app = 'tavo'")[0].n, 6);

  // Queued actions: a name two projects start with is refused with both names; the exact name
  // runs the timer; the stop ends it.
  const outcome = async (run) => waitFor(`the outcome of ${run}`, () => {
    const text = peer('outcome', container, run);
    return /^(done|failed) /.test(text) ? text : null;
  });
  const ambiguous = peer('queue-action', container, 'tavo.quickTrack', JSON.stringify({ projectName: 'alp' }));
  assert.equal(await outcome(ambiguous),
    "failed ambiguous project 'alp' — matches Alpha, Alphabet. Use a more specific name, or pass the project's id (list_projects) as projectId to tavo.quickTrack.");
  const started = peer('queue-action', container, 'tavo.quickTrack', JSON.stringify({ projectName: 'Alpha', description: 'Konzept' }));
  const answer = await outcome(started);
  const running = sql(db, 'SELECT id, project_id, entry_description FROM time_entry WHERE is_running = 1');
  assert.equal(running.length, 1);
  assert.deepEqual([running[0].project_id, running[0].entry_description], [alpha, 'Konzept']);
  assert.equal(answer, `done {"dialog":"Timer für Alpha gestartet.","entryId":"${running[0].id}","project":"Alpha"}`);
  const stopped = peer('queue-action', container, 'tavo.stopTimer', '{}');
  assert.equal(await outcome(stopped), 'done {"dialog":"Timer gestoppt."}');
  assert.equal(sql(db, 'SELECT count(*) AS n FROM time_entry WHERE is_running = 1')[0].n, 0);
  await waitFor('the entry node', () => sql(path.join(container, 'tavo.projection.sqlite'),
    'SELECT count(*) AS n FROM nodes')[0].n === 1);

  // A client without anything goes from both stores.
  assert.equal(await ok(driver, 'delete_client', { clientId: bare }), 'deleted');
  assert.equal(sql(db, `SELECT count(*) AS n FROM client WHERE id = '${bare}'`)[0].n, 0);
  assert.equal(sql(core, `SELECT count(*) AS n FROM organizations WHERE id = '${bare.toLowerCase()}'`)[0].n, 0);

  // The suite still refers to Nordlicht (its engagements, the entry's node): archived, and a
  // permanent delete archives it again and says so.
  const nordlicht = () => sql(db, `SELECT is_active FROM client WHERE id = '${clientId}'`)[0];
  const state = () => sql(core, `SELECT value FROM meta WHERE key = 'catalog.state.zarvo:core/org/${clientId.toLowerCase()}'`)[0]?.value ?? 'active';
  assert.equal(await ok(driver, 'delete_client', { clientId }), 'archived');
  assert.equal(nordlicht().is_active, 0);
  assert.equal(state(), 'archived');
  // Its engagements went first the same way: Alpha's entry keeps it archived, the projects
  // without entries are gone.
  assert.deepEqual(sql(db, `SELECT name, is_active FROM project WHERE client_id = '${clientId}'`), [{ name: 'Alpha', is_active: 0 }]);
  assert.equal(sql(db, `SELECT count(*) AS n FROM project WHERE id = '${projectId}'`)[0].n, 0);
  const forGood = await invoke(driver, 'permanently_delete_client', { clientId });
  assert.deepEqual(forGood, { ok: false, v: 'Der Kunde wird in der Suite noch verwendet und bleibt archiviert.' });
  assert.equal(nordlicht().is_active, 0);

  // Restored in both stores.
  await ok(driver, 'restore_client', { clientId });
  assert.equal(nordlicht().is_active, 1);
  assert.equal(state(), 'active');
  assert.equal(world.log().includes('panic'), false);
});
