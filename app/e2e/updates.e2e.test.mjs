// Updates in the real `tavo` program under xvfb-run, driven through WebKitWebDriver, as a new
// user meets them in Settings › About: the built program copied into a fresh folder as
// Tavo-x86_64.AppImage (APPIMAGE set), its update section pointed at the loopback HTTPS
// recorder through the automation seam, packages signed by minisign. Refused releases show
// their text and leave the program file and its folder as they were; an accepted one asks about
// the running timer, replaces the program file and starts the new program with the arguments.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { makeWorld, processAlive, waitFor, webdriver } from './harness.mjs';
import { PROGRAM, byText, invoke, ok, setUpCatalog, shot, startMain } from './program.mjs';
import { MANIFEST, makeKey, startUpdateServer } from './update_server.mjs';

const { By } = webdriver;
const RECORD_ARGS = process.env.RECORD_ARGS;

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

// The copied program, the recorder, the key and the seam's environment in a fresh world.
async function setUp(t, name) {
  const world = makeWorld(name);
  const apps = path.join(world.dir, 'apps');
  fs.mkdirSync(apps, { recursive: true });
  const program = path.join(apps, 'Tavo-x86_64.AppImage');
  fs.copyFileSync(PROGRAM, program);
  fs.chmodSync(program, 0o755);
  const { recorder, key, section } = await startUpdateServer(t, world);
  const env = {
    APPIMAGE: program, TAVO_TEST_UPDATER: section, TAVO_TEST_BUNDLE_TYPE: 'appimage', TAVO_TEST_CA_FILE: recorder.ca,
    TAVO_RECORD_ARGS_FILE: path.join(world.dir, 'relaunched.txt'),
  };
  return { world, apps, program, recorder, key, env };
}

// The manifest of one release and its package as the recorder serves them.
function serve(recorder, { version, file, signature, platforms, packageAnswer }) {
  const entry = { url: recorder.url('/package'), signature };
  const manifest = platforms ? { version, platforms: Object.fromEntries(platforms.map((p) => [p, entry])) } : { version, ...entry };
  recorder.configure({ [MANIFEST]: { body: JSON.stringify(manifest) }, '/package': packageAnswer ?? { body_file: file } });
}

const statusOf = (driver) => driver.executeScript(
  "const p = document.querySelector('[data-setting=\"update-status\"] p'); return p ? { text: p.textContent.trim(), role: p.getAttribute('role') } : null;");

async function clickCheck(driver) {
  const button = await waitFor('the check button', () => driver.findElement(By.css('[data-setting="check-updates"] button')).catch(() => undefined));
  await waitFor('the check button enabled', async () => (await button.isEnabled()) || undefined);
  await button.click();
}

// The offer's dialog answered with Install now, as a user takes the update.
async function acceptOffer(driver) {
  await waitFor('the offer', async () => {
    const dialog = await driver.findElement(By.css('[role="alertdialog"]')).catch(() => undefined);
    return dialog && /Update available/.test(await dialog.getText()) ? dialog : undefined;
  }, 20000);
  await (await byText(driver, '[role="alertdialog"] button', 'Install now', { exact: true })).click();
}

test('a release that must not be installed is refused with its text, and the program stays as it was', async (t) => {
  const s = await setUp(t, 'updates-refused');
  const before = sha256(s.program);
  const good = path.join(s.world.dir, 'package.bin');
  fs.copyFileSync(RECORD_ARGS, good);
  const signature = s.key.sign(good, '0.20.0');
  const changed = path.join(s.world.dir, 'changed.bin');
  const bytes = fs.readFileSync(good);
  bytes[bytes.length - 1] ^= 1;
  fs.writeFileSync(changed, bytes);
  const oldSigned = path.join(s.world.dir, 'old.bin');
  fs.copyFileSync(RECORD_ARGS, oldSigned);
  const signedOld = s.key.sign(oldSigned, '0.19.0');
  const other = makeKey(fs.mkdtempSync(path.join(s.world.dir, 'other-')));
  const byOtherKey = other.sign(good, '0.20.0');
  // The trusted comment edited after signing: it names another version.
  const edited = Buffer.from(Buffer.from(signature, 'base64').toString('utf8').replace('version:0.20.0', 'version:0.20.1')).toString('base64');
  const unversioned = path.join(s.world.dir, 'unversioned.bin');
  fs.copyFileSync(RECORD_ARGS, unversioned);
  execFileSync('minisign', ['-S', '-s', path.join(s.world.dir, 'update.key'), '-m', unversioned, '-x', `${unversioned}.minisig`, '-t', 'timestamp:1'], { stdio: 'ignore' });
  const withoutVersion = fs.readFileSync(`${unversioned}.minisig`).toString('base64');
  // An ELF program for another machine (e_machine aarch64), signed as it is.
  const arm = path.join(s.world.dir, 'arm.bin');
  const armBytes = fs.readFileSync(RECORD_ARGS);
  armBytes.writeUInt16LE(183, 18);
  fs.writeFileSync(arm, armBytes);
  const armSigned = s.key.sign(arm, '0.20.0');

  const { driver } = await startMain(t, 'updates-refused', 'page=einstellungen&pane=about', { world: s.world, env: s.env, program: s.program });
  await waitFor('the update block', () => driver.findElement(By.css('[data-setting="check-updates"]')).catch(() => undefined), 30000);
  await shot(driver, 'about-updates-ready');

  const cases = [
    { name: 'a downgrade', release: { version: '0.19.1', file: good, signature }, offered: false, text: 'You have the latest version.' },
    { name: 'only another platform', release: { version: '0.20.0', file: good, signature, platforms: ['windows-x86_64'] }, offered: false,
      text: 'None of the fallback platforms `["linux-x86_64-appimage", "linux-x86_64"]` were found in the response `platforms` object' },
    { name: 'a missing package', release: { version: '0.20.0', file: good, signature, packageAnswer: { status: 404, body: 'gone' } }, offered: true,
      text: '`Download request failed with status: 404 Not Found`' },
    { name: 'a package signed for another version', release: { version: '0.20.0', file: oldSigned, signature: signedOld }, offered: true,
      text: 'The update was signed for version 0.19.0 but the update endpoint announced version 0.20.0. The endpoint response may have been tampered with to force installing a different release.' },
    { name: 'a changed byte', release: { version: '0.20.0', file: changed, signature }, offered: true, text: null },
    { name: 'an edited comment', release: { version: '0.20.0', file: good, signature: edited }, offered: true, text: null },
    { name: 'another key', release: { version: '0.20.0', file: good, signature: byOtherKey }, offered: true, text: null },
    { name: 'no signed version', release: { version: '0.20.0', file: unversioned, signature: withoutVersion }, offered: true,
      text: 'The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. Re-sign and re-publish this release, or disable `requireSignedVersion`.' },
    { name: 'a truncated download', release: { version: '0.20.0', file: good, signature, packageAnswer: { body: 'only a little', announce: 40000, close: true } },
      offered: true, text: null },
    { name: 'a package for another machine', release: { version: '0.20.0', file: arm, signature: armSigned }, offered: true,
      text: 'invalid updater binary format', staged: true },
  ];
  for (const c of cases) {
    serve(s.recorder, c.release);
    await clickCheck(driver);
    if (c.offered) await acceptOffer(driver);
    const shown = await waitFor(`the outcome of ${c.name}`, async () => {
      const now = await statusOf(driver);
      const settled = now && (c.offered ? now.role === 'alert' : !/Checking/.test(now.text));
      return settled ? now : undefined;
    }, 30000);
    if (c.text) assert.equal(shown.text, c.text, c.name);
    if (c.offered) assert.equal(shown.role, 'alert', c.name);
    await shot(driver, `about-updates-refused-${c.name.replaceAll(' ', '-')}`);
    // Nothing stays staged from a refused download; a staged package that does not install stays.
    const install = await invoke(driver, 'install_update', { confirmedTimerIds: [] });
    assert.deepEqual(await invoke(driver, 'plugin:updater|check', {}),
      { ok: false, v: 'Command plugin:updater|check not allowed by ACL' }, 'the plugin is granted to no window');
    assert.deepEqual(install, { ok: false, v: c.staged ? c.text : 'Download the update first.' }, c.name);
    assert.equal(sha256(s.program), before, c.name);
    assert.deepEqual(fs.readdirSync(s.apps), ['Tavo-x86_64.AppImage'], c.name);
  }
});

test('an accepted release asks about the running timer, replaces the program and starts the new one', async (t) => {
  const s = await setUp(t, 'updates-installed');
  const pkg = path.join(s.world.dir, 'package.bin');
  fs.copyFileSync(RECORD_ARGS, pkg);
  serve(s.recorder, { version: '0.20.0', file: pkg, signature: s.key.sign(pkg, '0.20.0') });

  const { driver, pid, quitting, world } = await startMain(t, 'updates-installed', 'page=einstellungen&pane=about',
    { world: s.world, env: s.env, program: s.program });
  const { projectId } = await setUpCatalog(driver);
  await ok(driver, 'start_timer', {
    request: { projectId, description: 'Before the update', mode: 'replace', backdateToUntracked: false, source: 'panel' },
  });
  await clickCheck(driver);
  await acceptOffer(driver);
  const timers = await waitFor('the question about the running timer', async () => {
    const dialog = await driver.findElement(By.css('[role="alertdialog"]')).catch(() => undefined);
    return dialog && /Timers are running/.test(await dialog.getText()) ? dialog : undefined;
  }, 30000);
  await shot(driver, 'about-updates-timers');
  quitting();
  await timers.findElement(By.xpath(".//button[normalize-space()='Install and restart']")).click();

  await waitFor('the new program to record its arguments', () => fs.existsSync(s.env.TAVO_RECORD_ARGS_FILE) || undefined, 30000);
  await waitFor('the old program to be gone', () => !processAlive(pid) || undefined, 15000).catch(() => undefined);
  assert.equal(sha256(s.program), sha256(pkg), 'the program file is the package');
  const relaunched = fs.readFileSync(s.env.TAVO_RECORD_ARGS_FILE, 'utf8').trim().split('\n');
  assert.ok(relaunched.includes('--automation'), relaunched.join(' '));
  assert.equal(relaunched.at(-1), 'inherited:0', 'no descriptor crosses to the new program');
  const log = world.log();
  assert.match(log, /update 0\.20\.0 downloaded/);
  assert.match(log, /shutdown: orchestrator \d+ ms/, 'the teardown ran before the hand-over');
  assert.deepEqual(fs.readdirSync(s.apps).sort(), ['.Tavo-x86_64.AppImage.previous', 'Tavo-x86_64.AppImage']);
});
