// The main window's "Search and commands" palette in the real `tavo` program under xvfb-run,
// driven through WebKitWebDriver as a new user would, on a suite container that the sibling
// applications left (made by the suite store's own migrations and writers, SUITE_CONTAINER):
// Mod+K opens it, "budg" finds the meeting in pelu's search database and the invoice in
// ranvo's, and Enter hands their `pelu://meeting?uuid=…` and `ranvo://invoice?id=…` links to
// the desktop, whose handler for those links (in the test's fresh XDG folders) writes them down. A contact shows the presence the contacts application
// publishes while it holds its presence lock, and says it is not running once it lets go.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { makeWorld, processAlive, waitFor, webdriver } from './harness.mjs';
import { openPalette, PALETTE, shot, startMain, textOf } from './program.mjs';

const { By, Key } = webdriver;

const SUITE_CONTAINER = process.env.SUITE_CONTAINER;
assert.ok(SUITE_CONTAINER && fs.existsSync(SUITE_CONTAINER), 'SUITE_CONTAINER must name the container writer');


// Stand-ins for the meetings and the invoicing application: the desktop's handler of pelu and
// ranvo links, writing down every link it is handed.
function linkHandlers(world) {
  const opened = path.join(world.dir, 'links-opened.txt');
  const handler = path.join(world.dir, 'sibling.sh');
  fs.writeFileSync(handler, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${opened}'; done\n`, { mode: 0o700 });
  const applications = path.join(world.folders.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(applications, { recursive: true });
  fs.writeFileSync(path.join(applications, 'sibling-test.desktop'),
    `[Desktop Entry]\nType=Application\nName=siblings (test)\nExec=${handler} %u\nMimeType=x-scheme-handler/pelu;x-scheme-handler/ranvo;\n`);
  fs.writeFileSync(path.join(world.folders.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/pelu=sibling-test.desktop\nx-scheme-handler/ranvo=sibling-test.desktop\n');
  return () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
}

// The contacts application's presence: its lock held by flock(1) for as long as the test wants
// (without a fork, so the process the test ends is the one holding the lock).
function holdVuxPresence(container) {
  const apps = path.join(container, 'runtime', 'apps');
  fs.mkdirSync(apps, { recursive: true });
  const alive = path.join(apps, 'vux.alive');
  const child = spawn('flock', ['--no-fork', '--exclusive', alive, 'sleep', '600'], { stdio: 'ignore' });
  return {
    held: () => {
      // flock(1) -n fails with 1 while another holds the lock.
      try {
        execFileSync('flock', ['--nonblock', alive, 'true'], { stdio: 'ignore' });
        return false;
      } catch {
        return true;
      }
    },
    release: () => { if (processAlive(child.pid)) child.kill('SIGTERM'); },
  };
}

// Moves the selection down to the node's row and presses Enter.
async function openWithEnter(driver, urn) {
  const selected = () => driver.executeScript(`return document.querySelector('${PALETTE} [role=option][aria-selected=true]')?.dataset.id ?? null;`);
  for (let step = 0; step < 30 && (await selected()) !== `suite:${urn}`; step++) {
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
  }
  assert.equal(await selected(), `suite:${urn}`);
  await driver.actions().sendKeys(Key.ENTER).perform();
}

const row = (urn) => `${PALETTE} [data-id="suite:${urn}"]`;

async function rowText(driver, urn, wanted) {
  let last;
  try {
    return await waitFor(`the row of ${urn} to show ${wanted}`, async () => {
      last = await textOf(driver, row(urn));
      return last !== null && wanted.test(last) ? last : undefined;
    });
  } catch (e) {
    const titles = await driver.executeScript(`return [...document.querySelectorAll('${PALETTE} [role=option]')].map((o) => o.dataset.id + ': ' + o.textContent.trim());`);
    throw new Error(`${e.message}; it reads ${JSON.stringify(last)}; the rows: ${JSON.stringify(titles)}`);
  }
}

test('Mod+K finds what pelu and ranvo published, Enter hands each link to its application, and a contact shows its presence', async (t) => {
  const world = makeWorld('palette');
  const container = world.env.ZARVO_CONTAINER_DIR;
  const nodes = JSON.parse(execFileSync(SUITE_CONTAINER, [container], { encoding: 'utf8' }));
  const opened = linkHandlers(world);
  const meetingId = nodes.meeting.split('/').pop();

  const { driver } = await startMain(t, 'palette', 'page=heute', { world });
  await openPalette(driver, 'budg');
  const meeting = await rowText(driver, nodes.meeting, /Budget review Q4/);
  assert.match(meeting, /2 attendees/, 'the meeting\'s facts from its properties');
  assert.equal((await driver.findElements(By.css(row(nodes.ownEntry)))).length, 0, 'what Tavo itself published is not a suite hit');
  assert.ok(await driver.executeScript(`return [...document.querySelectorAll('${PALETTE} [role=group]')].some((g) => g.getAttribute('aria-label').startsWith('Meetings'));`),
    'the meeting is listed among the meetings');
  await shot(driver, 'palette-budg');

  await openWithEnter(driver, nodes.meeting);
  let links = await waitFor('the link at pelu', () => (opened().length > 0 ? opened() : undefined));
  assert.deepEqual(links, [`pelu://meeting?uuid=${meetingId}`], 'one link, as one argument');

  // The invoice ranvo published, in the same list, opens in ranvo.
  await openPalette(driver, 'budg');
  const invoice = await rowText(driver, nodes.invoice, /Budget tool licence/);
  assert.match(invoice, /sent/);
  assert.match(invoice, /1,190\.00/);
  await openWithEnter(driver, nodes.invoice);
  links = await waitFor('the link at ranvo', () => (opened().length > 1 ? opened() : undefined));
  assert.deepEqual(links.slice(1), [`ranvo://invoice?id=${nodes.invoice.split('/').pop()}`]);

  // The contacts application publishes a presence and runs: the contact shows it.
  const presence = path.join(container, 'runtime', 'vux-contacts.json');
  fs.mkdirSync(path.dirname(presence), { recursive: true });
  const contactId = nodes.contact.split('/').pop();
  fs.writeFileSync(presence, JSON.stringify({ version: 1, contacts: { [contactId]: { status: 'busy', observedAt: new Date().toISOString() } } }));
  const vux = holdVuxPresence(container);
  t.after(() => vux.release());
  await waitFor('the presence lock held', () => vux.held());
  await openPalette(driver, 'anna');
  await rowText(driver, nodes.contact, /Anna Berger.*busy/);
  assert.equal(await driver.findElement(By.css(row(nodes.contact))).getAttribute('aria-disabled'), null, 'the contact can be knocked at');
  await shot(driver, 'palette-contact-busy');

  // Once it lets go, the contact says the application is not running.
  vux.release();
  await waitFor('the presence lock free', () => !vux.held());
  await openPalette(driver, 'anna');
  await rowText(driver, nodes.contact, /Vux is not running/);
  await shot(driver, 'palette-contact-not-running');
});
