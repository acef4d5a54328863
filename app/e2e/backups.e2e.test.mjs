// Backups through the real `tavo` program under xvfb-run, driven through WebKitWebDriver as a
// user would on the settings page's backup pane: a password set, a backup made through the
// native save dialog and opened by a second implementation (Python's cryptography and sqlite3),
// the data changed, the backup restored through the native open dialog, its confirmation and
// the password prompt (a wrong password first), and the program quit; and the automatic backups'
// folder chosen through the native folder dialog, after which a daily schedule writes a backup
// there; and plain backups once the password is removed, named as suggested in the local date
// or completed with the extension, and a file too short to be a backup refused. The native dialogs are answered through the X11 probe (X11_PROBE); the store is read
// with sqlite3 (read-only); every step leaves a screenshot in TAVO_E2E_ARTIFACTS.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeWorld, processAlive, waitFor, webdriver } from './harness.mjs';
import { ARTIFACTS, byText, clickText, ok, pickSetting, setUpCatalog, shot, spanToday, sql, startMain, textOf, typeInto } from './program.mjs';

const { By } = webdriver;

const PROBE = process.env.X11_PROBE;
assert.ok(PROBE && fs.existsSync(PROBE), 'X11_PROBE must name the built X11 probe');
const BACKUP_FILE_TOOL = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'tavo-storage', 'tests', 'data', 'backup_file.py');

const PASSWORD = 'geheim-42';

const probe = (...args) => spawnSync(PROBE, args, { encoding: 'utf8' });
const windowTitles = () => {
  const r = probe('titles');
  return r.status === 0 ? r.stdout.split('\n') : [];
};

// Answers the native dialog of the title with keys ({ key }) and text ({ type }), after a
// picture of the whole screen with the dialog on it. The last key is pressed again while the
// dialog stays open: in a location field the first Return may only take the completion offered.
async function answerDialog(title, steps, picture) {
  await waitFor(`the dialog "${title}"`, () => windowTitles().includes(title));
  assert.equal(probe('shot', path.join(ARTIFACTS, `journey-${picture}.png`)).status, 0, 'the screen pictured');
  const press = (step) => (step.type !== undefined ? probe('type', title, step.type) : probe('key', title, step.key));
  for (const step of steps.slice(0, -1)) assert.equal(press(step).status, 0, `the dialog "${title}" took ${JSON.stringify(step)}`);
  const closed = () => !windowTitles().includes(title);
  for (let attempt = 1; ; attempt++) {
    const r = press(steps[steps.length - 1]);
    if (r.status !== 0 && closed()) return;
    try {
      await waitFor(`the dialog "${title}" to close`, closed, attempt < 3 ? 2000 : 20000);
      return;
    } catch (error) {
      if (attempt < 3) continue;
      probe('shot', path.join(ARTIFACTS, `journey-${picture}-open.png`));
      throw error;
    }
  }
}

// A path typed into a file dialog's location field, opened by Ctrl+L, a key at a time. The
// field drops the keys that come while it appears, a varying number: the text is typed once
// to have the field there, then selected whole and typed again.
const location = (file) => {
  const keys = [...file].map((c) => ({ type: c }));
  return [{ key: 'Control_L+l' }, ...keys, { key: 'Control_L+a' }, ...keys, { key: 'Return' }];
};

const paneMessage = (driver) => textOf(driver, 'main.content p.done, main.content .zr-notice');

async function messageWith(driver, text) {
  return waitFor(`the pane's message ${JSON.stringify(text)}`, async () => {
    const shown = await paneMessage(driver);
    return shown?.includes(text) ? shown : undefined;
  });
}

const entryIds = (db) => sql(db, 'SELECT id FROM time_entry ORDER BY id').map((r) => r.id);

function openedBackup(file, password, work) {
  const output = execFileSync('python3', [BACKUP_FILE_TOOL, 'open', file, password, work], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  return JSON.parse(output);
}

test('a sealed backup made and restored on the backup pane, a wrong password first', async (t) => {
  const { world, driver, db, pid, quitting } = await startMain(t, 'backups-restore', 'page=einstellungen&pane=backup');
  const { clientId, projectId } = await setUpCatalog(driver);
  for (const offset of [0, 20, 40]) {
    const span = spanToday(10, offset);
    await ok(driver, 'add_manual_entry', {
      input: { clientId, projectId, description: `Konzept ${offset}`, notes: null, startTime: span.start, endTime: span.end, billable: true },
    });
  }
  const backedUp = entryIds(db);
  assert.equal(backedUp.length, 3);

  // The password new backups are sealed with, typed with blanks around it.
  const passwordRow = '[data-setting="backup-password"]';
  await typeInto(await driver.findElement(By.css(`${passwordRow} input[type=password]`)), `  ${PASSWORD} `);
  await clickText(driver, `${passwordRow} button`, 'Save', { exact: true });
  await messageWith(driver, 'Password saved. New backups are encrypted.');
  await byText(driver, passwordRow, 'Backups are encrypted with your password');
  await shot(driver, 'backups-password-set');

  // A backup now, into a name of the user's in the home folder the save dialog offers.
  await clickText(driver, '[data-setting="backup-now"] button', 'Back up now', { exact: true });
  await answerDialog('Create Backup', [{ key: 'Control_L+a' }, { type: 'Archiv.TAVOBACKUP' }, { key: 'Return' }], 'backups-save-dialog');
  assert.match(await messageWith(driver, 'Backup saved:'), /^✓ Backup saved: Archiv\.TAVOBACKUP$/);
  const file = path.join(world.dir, 'Archiv.TAVOBACKUP');
  assert.ok(fs.existsSync(file), `${file} written`);
  assert.deepEqual(fs.readdirSync(world.dir).filter((f) => f.startsWith('.tavo-backup')), [], 'no work folder left');
  await byText(driver, '[data-setting="backup-now"]', 'encrypted');
  await shot(driver, 'backups-saved');

  // The file opens from its layout alone with the password, and holds what the store held.
  const work = fs.mkdtempSync(path.join(world.dir, 'python-'));
  const opened = openedBackup(file, PASSWORD, work);
  assert.equal(opened.header.encrypted, true);
  assert.equal(opened.counts.time_entry, 3);
  assert.equal(opened.header.summary.entries, 3);
  assert.throws(() => openedBackup(file, 'falsch', work), 'another password does not open it');

  // The data changes after the backup.
  const later = spanToday(10, 60);
  await ok(driver, 'add_manual_entry', {
    input: { clientId, projectId, description: 'Nach dem Backup', notes: null, startTime: later.start, endTime: later.end, billable: true },
  });
  assert.equal(entryIds(db).length, 4);

  // The restore: the file picked, its summary confirmed, a wrong password refused.
  const restore = async (password, picture) => {
    await clickText(driver, '[data-setting="backup-now"] button', 'Restore…', { exact: true });
    await answerDialog('Restore Backup', location(file), `backups-open-dialog-${picture}`);
    const question = await waitFor('the question', () => textOf(driver, '[role=alertdialog]'));
    assert.match(question, /contains \d+ clients, \d+ projects and 3 entries \(/);
    assert.doesNotMatch(question, /\\/);
    await clickText(driver, '[role=alertdialog] button', 'Restore', { exact: true });
    const prompt = await byText(driver, '[role=dialog]', 'Password for “Archiv.TAVOBACKUP”');
    const input = await prompt.findElement(By.css('input[type=password]'));
    assert.equal(await input.getAttribute('value'), '', 'the field starts empty');
    await typeInto(input, password);
    await shot(driver, `backups-password-prompt-${picture}`);
    await clickText(driver, '[role=dialog] button', 'Restore', { exact: true });
  };
  await restore('falsch', 'wrong');
  await messageWith(driver, 'Wrong password or damaged file.');
  await shot(driver, 'backups-wrong-password');
  assert.equal(entryIds(db).length, 4, 'a refused restore leaves the data');

  await restore(PASSWORD, 'right');
  await messageWith(driver, 'Backup restored.');
  await byText(driver, '[role=alertdialog]', 'Restart Tavo');
  await shot(driver, 'backups-restored');
  assert.deepEqual(entryIds(db), backedUp, 'the store holds the backup\'s entries');
  const recovery = path.join(world.dir, 'data', 'recovery', 'pre-restore-recovery.sqlite');
  assert.equal(sql(recovery, 'SELECT COUNT(*) AS n FROM time_entry')[0].n, 4, 'the safety copy holds the state before');
  assert.deepEqual(fs.readdirSync(path.join(world.dir, 'data')).filter((f) => f.startsWith('.tavo-restore')), []);

  quitting();
  // The program may be gone before the click is answered: the driver's failure then counts
  // only when the program did not end.
  const quit = await byText(driver, '[role=alertdialog] button', 'Quit Tavo', { exact: true });
  const clickFailure = await quit.click().then(() => null, (error) => error);
  await waitFor('the program to end', () => !processAlive(pid), 20000).catch((error) => {
    throw clickFailure ?? error;
  });
  const log = world.log();
  assert.ok(log.includes('backup restored from'), 'the restore is logged');
  assert.equal(log.includes(PASSWORD), false, 'the password never reaches the log');
});

test('the automatic backups go into the folder chosen in the folder dialog once they are due', async (t) => {
  // A last backup three days ago: with the weekly default nothing is due at start.
  const world = makeWorld('backups-folder');
  fs.mkdirSync(path.join(world.dir, 'data'), { recursive: true });
  const threeDaysAgo = new Date(Date.now() - 3 * 86400_000).toISOString();
  fs.writeFileSync(path.join(world.dir, 'data', 'state.json'), JSON.stringify({ lastBackupAt: threeDaysAgo }));
  const { driver } = await startMain(t, 'backups-folder', 'page=einstellungen&pane=backup', { world });
  const before = await textOf(driver, '[data-setting="backup-now"]');
  assert.match(before, /Last backup:/);
  await byText(driver, '[data-setting="backup-folder"]', 'Tavo’s own folder (no folder chosen)');
  const ownFolder = path.join(world.dir, 'data', 'backups');
  const backupsIn = (folder) => (fs.existsSync(folder) ? fs.readdirSync(folder).filter((f) => f.endsWith('.tavobackup')) : []);
  assert.deepEqual(backupsIn(ownFolder), [], 'nothing due at start');

  const chosen = path.join(world.dir, 'Sicherungen');
  fs.mkdirSync(chosen);
  await clickText(driver, '[data-setting="backup-folder"] button', 'Choose folder…', { exact: true });
  // The dialog opens on the recently used files; Alt+Home goes to the home folder, where the
  // folder's name is typed.
  await answerDialog('Folder for automatic backups', [{ key: 'Alt_L+Home' }, ...location(path.basename(chosen))], 'backups-folder-dialog');
  await messageWith(driver, 'Auto-backup folder set: Sicherungen');
  await byText(driver, '[data-setting="backup-folder"]', 'Sicherungen');
  await shot(driver, 'backups-folder-set');

  // Daily makes the backup of three days ago due: the check after the change writes one there.
  await pickSetting(driver, 'backup-interval', 0);
  const written = await waitFor('a backup in the chosen folder', () => {
    const found = backupsIn(chosen);
    return found.length === 1 ? found[0] : undefined;
  }, 30000);
  assert.match(written, /^Tavo-\d{4}-\d{2}-\d{2}-\d{6}\.tavobackup$/);
  assert.deepEqual(backupsIn(ownFolder), []);
  await waitFor('the pane to show the new backup', async () => {
    const label = await textOf(driver, '[data-setting="backup-now"]');
    return label && label !== before && label.includes('Last backup:');
  });
  await shot(driver, 'backups-automatic-written');
  const settings = JSON.parse(fs.readFileSync(path.join(world.dir, 'config', 'settings.json'), 'utf8'));
  assert.equal(settings.backup.folder, chosen);
  assert.equal(settings.backup.intervalDays, 1);
  assert.ok(world.log().includes(`auto backup written: ${path.join(chosen, written)}`));
});

test('plain backups once the password is removed, their names completed, and a short file refused', async (t) => {
  // Fourteen hours east of UTC: the suggested name carries the local date, a day ahead of UTC's
  // from 10:00 UTC on.
  const world = makeWorld('backups-names');
  world.env.TZ = 'Pacific/Kiritimati';
  const { driver } = await startMain(t, 'backups-names', 'page=einstellungen&pane=backup', { world });
  const passwordRow = '[data-setting="backup-password"]';
  await typeInto(await driver.findElement(By.css(`${passwordRow} input[type=password]`)), PASSWORD);
  await clickText(driver, `${passwordRow} button`, 'Save', { exact: true });
  await messageWith(driver, 'Password saved. New backups are encrypted.');
  await clickText(driver, `${passwordRow} button`, 'Remove', { exact: true });
  await byText(driver, '[role=alertdialog]', 'Remove the backup password?');
  await clickText(driver, '[role=alertdialog] button', 'Remove password', { exact: true });
  await messageWith(driver, 'Password removed. New backups are not encrypted.');
  await byText(driver, passwordRow, 'Backups are not encrypted');

  const localDate = new Intl.DateTimeFormat('en-CA', { timeZone: 'Pacific/Kiritimati' }).format(new Date());
  const cases = [
    { keys: [], name: `Tavo-${localDate}.tavobackup` },
    { keys: [{ key: 'Control_L+a' }, { type: 'Archiv.txt' }], name: 'Archiv.txt.tavobackup' },
    { keys: [{ key: 'Control_L+a' }, { type: 'Archiv' }], name: 'Archiv.tavobackup' },
  ];
  const work = fs.mkdtempSync(path.join(world.dir, 'python-'));
  for (const c of cases) {
    await clickText(driver, '[data-setting="backup-now"] button', 'Back up now', { exact: true });
    await answerDialog('Create Backup', [...c.keys, { key: 'Return' }], `backups-save-${c.name}`);
    // Each backup replaces the message of the one before.
    let shown;
    await waitFor(`the message of ${c.name}`, async () => (shown = await paneMessage(driver)) === `✓ Backup saved: ${c.name}`)
      .catch(() => assert.fail(`the pane shows ${JSON.stringify(shown)}`));
    const opened = openedBackup(path.join(world.dir, c.name), '', work);
    assert.equal(opened.header.encrypted, false, c.name);
    assert.equal(opened.header.salt, undefined, c.name);
  }
  await shot(driver, 'backups-plain-saved');

  const short = path.join(world.dir, 'kurz.tavobackup');
  fs.writeFileSync(short, 'TAVOBK02\0\0\0');
  assert.equal(fs.statSync(short).size, 11);
  await clickText(driver, '[data-setting="backup-now"] button', 'Restore…', { exact: true });
  await answerDialog('Restore Backup', location(short), 'backups-open-short');
  await messageWith(driver, 'This file is not a Tavo backup or it is damaged.');
  assert.equal((await driver.findElements(By.css('[role=alertdialog]'))).length, 0, 'nothing to confirm');
  await shot(driver, 'backups-short-refused');
  assert.equal(world.log().includes(PASSWORD), false, 'the password never reaches the log');
});
