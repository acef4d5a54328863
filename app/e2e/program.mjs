// The real program under WebKitWebDriver for the journeys: started in an isolated world on its
// embedded page, its commands, its store read with the sqlite3 command line (read-only), and the
// page found and typed into as a user would. TAVO_PROGRAM names the program, TAVO_E2E_ARTIFACTS
// the screenshot folder.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { webdriver, waitFor, processAlive, makeWorld, settle, startDriven } from './harness.mjs';

// The internal client and project that the service start creates in every store.
export const INTERNAL = 'TAVO-INTERNAL';

const { By, Key } = webdriver;

export const PROGRAM = process.env.TAVO_PROGRAM;
export const ARTIFACTS = process.env.TAVO_E2E_ARTIFACTS ?? path.join(os.tmpdir(), 'tavo-e2e-artifacts');
assert.ok(PROGRAM && fs.existsSync(PROGRAM), 'TAVO_PROGRAM must name the built program');
fs.mkdirSync(ARTIFACTS, { recursive: true });

export const ORIGIN = 'tavoapp://localhost';

// ---- the program -------------------------------------------------------------------------

export function programPid(world, program = PROGRAM) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== fs.realpathSync(program)) continue;
      const environ = fs.readFileSync(`/proc/${entry}/environ`, 'utf8');
      if (environ.includes(`XDG_RUNTIME_DIR=${world.dir}\0`)) return Number(entry);
    } catch { /* gone or not ours */ }
  }
  return undefined;
}

// Ends the program and its driver with the test and keeps the program's log beside the
// screenshots. A program that ended before the test let it go (a crash, or a lost session) is
// said so with the end of its log, since the driver swallows its output.
function endsWithTest(t, name, world, pid, driverProcess) {
  const state = { ended: false };
  t.after(() => {
    const log = world.log();
    fs.writeFileSync(path.join(ARTIFACTS, `program-${name}.log`), log);
    if (processAlive(pid)) process.kill(pid, 'SIGKILL');
    else if (!state.ended) console.error(`the program ended before its test did; the end of its log:\n${log.slice(-6000)}`);
    driverProcess.kill('SIGTERM');
  });
  return state;
}

export async function windowWithLabel(driver, label) {
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle);
    const text = await driver.findElement(By.id('label')).getText().catch(() => '');
    if (text === label) return handle;
  }
  return undefined;
}

// The program under automation opens its windows on the test page; the main window is then
// sent to the embedded page at the given page of the main view. In the given world (a fresh one
// when none is given), with `env` added to its environment; `quitting` tells before an end the
// test brings about itself. `program` names another copy of the program to start.
export async function startMain(t, name, query = 'page=heute', { world = makeWorld(name), env = {}, program = PROGRAM } = {}) {
  const started = await startDriven(program, { ...world, env: { ...world.env, ...env } }, ['--automation']);
  const pid = await waitFor('the program pid', () => programPid(world, program));
  const teardown = endsWithTest(t, name, world, pid, started.driverProcess);
  const { driver } = started;
  const main = await waitFor('the main window', () => windowWithLabel(driver, 'main'), 30000);
  await driver.switchTo().window(main);
  await openMain(driver, query);
  const quitting = () => { teardown.ended = true; };
  return { world, driver, pid, quitting, db: path.join(world.dir, 'data', 'tavo.sqlite') };
}

// The program under automation in the world (a fresh one when none is given), its panel
// window sent to the embedded page. Ended with the test.
export async function startPanel(t, name, { world = makeWorld(name), env = {} } = {}) {
  const started = await startDriven(PROGRAM, { ...world, env: { ...world.env, ...env } }, ['--automation']);
  const pid = await waitFor('the program pid', () => programPid(world));
  const teardown = endsWithTest(t, name, world, pid, started.driverProcess);
  const { driver } = started;
  const panel = await waitFor('the panel window', () => windowWithLabel(driver, 'panel'), 30000);
  await driver.switchTo().window(panel);
  await driver.get(`${ORIGIN}/index.html`);
  // The end of the program without its own shutdown, as a crash or a power loss ends it.
  const kill = async () => {
    teardown.ended = true;
    if (processAlive(pid)) process.kill(pid, 'SIGKILL');
    started.driverProcess.kill('SIGTERM');
    await waitFor('the program to end', () => !processAlive(pid));
  };
  return { world, driver, pid, kill, db: path.join(world.dir, 'data', 'tavo.sqlite') };
}

// The onboarding of a first start, as a user goes through it: the first client and its first
// project typed in, up to the finish page.
export async function completeOnboarding(driver, client, project) {
  await waitFor('the onboarding', async () => (await driver.findElements(By.css('[data-testid=onboarding]'))).length > 0, 30000);
  await waitFor('the panel page on screen', async () => (await driver.executeScript('return document.visibilityState;')) === 'visible');
  await shot(driver, 'panel-onboarding-welcome');
  const add = await waitFor('the first step', async () => {
    for (const button of await driver.findElements(By.css('[data-testid=onboarding] button'))) {
      if ((await button.getText()).trim() === 'Add client') return button;
    }
    return undefined;
  });
  await add.click();
  await waitFor('the set-up', async () => (await driver.findElements(By.css('[data-view-name=setup]'))).length > 0);
  const typeInFocused = async (text) => {
    const focused = await waitFor('the focused field', () => driver.executeScript(
      "const a = document.activeElement; return a && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA') ? a : null;"));
    await focused.sendKeys(text, Key.ENTER);
  };
  await typeInFocused(client);
  await waitFor('the project step', async () => (await driver.executeScript('return document.body.textContent;')).includes(`First project for ${client}`));
  await typeInFocused(project);
  await waitFor('the finish page', async () => (await driver.findElements(By.css('[data-testid=onboarding-finish]'))).length > 0, 15000);
  await shot(driver, 'panel-onboarding-finish');
}

// Waits for the onboarding's one client with its one project in the store and checks their names.
export async function onboardedCatalog(db, client, project) {
  const clients = await waitFor('the first client in the store', () => {
    const rows = sql(db, `SELECT id, name FROM client WHERE id <> '${INTERNAL}'`);
    return rows.length === 1 ? rows : undefined;
  });
  assert.equal(clients[0].name, client);
  const projects = sql(db, `SELECT id, name FROM project WHERE client_id = '${clients[0].id}'`);
  assert.deepEqual(projects.map((p) => p.name), [project]);
  return { clientId: clients[0].id, projectId: projects[0].id };
}

// Closes the onboarding's finish page with its Done button; the panel's main view follows.
export async function closeOnboardingFinish(driver) {
  const done = await byText(driver, 'button', 'Done', { exact: true });
  await done.click();
  await waitFor('the finish page to close', async () => (await driver.findElements(By.css('[data-testid=onboarding-finish]'))).length === 0);
  await waitFor('the main view', async () => (await driver.findElements(By.css('[data-testid=panel-main]'))).length > 0);
}

export async function openMain(driver, query) {
  await driver.get(`${ORIGIN}/index.html?${query}`);
  await waitFor('the main view', async () => (await driver.findElements(By.css('.frame main.content h1'))).length > 0, 30000);
}

export async function invoke(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__tavoShell.invoke(arguments[0], arguments[1]).then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: e }));`,
    command, args);
}

// A command that must answer; the failure names the command, its arguments and its answer.
export async function ok(driver, command, args = {}) {
  const answer = await invoke(driver, command, args);
  assert.ok(answer.ok, `${command} ${JSON.stringify(args)} answered ${JSON.stringify(answer.v)}`);
  return answer.v;
}

// ---- the store, read-only ------------------------------------------------------------------

// The program writes meanwhile: the read waits for its locks as the program's own readers do.
export function sql(db, query) {
  const out = execFileSync('sqlite3', ['-readonly', '-cmd', '.timeout 10000', '-json', db, query], { encoding: 'utf8' });
  return out.trim() ? JSON.parse(out) : [];
}

export const entryRows = (db) =>
  sql(db, 'SELECT id, project_id, entry_description AS description, start_time, end_time, duration, is_running, is_manual FROM time_entry ORDER BY start_time');

export async function waitRows(db, what, test) {
  let last;
  try {
    return await waitFor(what, () => {
      last = entryRows(db);
      return test(last) ? last : undefined;
    }, 15000);
  } catch (e) {
    throw new Error(`${e.message}; the store holds ${JSON.stringify(last)}`);
  }
}

// ---- the page ------------------------------------------------------------------------------

// After the layers' entry and exit animations, so the picture shows what stays on screen.
export async function shot(driver, name) {
  await waitFor('the animations to end', () => driver.executeScript(
    "return document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity);"), 5000)
    .catch(() => undefined);
  await settle(driver);
  fs.writeFileSync(path.join(ARTIFACTS, `journey-${name}.png`), await driver.takeScreenshot(), 'base64');
}

// The first element under the selector whose text contains the given text (or equals it).
export async function byText(driver, css, text, { exact = false, timeoutMs = 15000 } = {}) {
  return waitFor(`${css} with ${JSON.stringify(text)}`, () => driver.executeScript(
    `const [css, text, exact] = arguments;
     return [...document.querySelectorAll(css)].find((e) => {
       if (e.closest('[inert]')) return false;
       const t = e.textContent.replace(/\\s+/g, ' ').trim();
       return exact ? t === text : t.includes(text);
     }) ?? null;`, css, text, exact), timeoutMs);
}

// Finds the element as byText does and clicks it; an element that a re-render replaced between
// the two is looked up again.
export async function clickText(driver, css, text, options = {}) {
  await waitFor(`a click on ${css} with ${JSON.stringify(text)}`, async () => {
    await (await byText(driver, css, text, options)).click();
    return true;
  }, options.timeoutMs ?? 15000);
}

// The field a visible label names, by its label element or its accessible name.
export async function field(driver, scope, label) {
  return waitFor(`the field ${label}`, () => driver.executeScript(
    `const [scope, label] = arguments;
     const root = document.querySelector(scope) ?? document;
     for (const l of root.querySelectorAll('label')) {
       if (l.textContent.replace(/\\s+/g, ' ').trim() !== label) continue;
       const f = l.htmlFor ? document.getElementById(l.htmlFor) : l.querySelector('input, textarea');
       if (f) return f;
     }
     return root.querySelector('[aria-label="' + label + '"]');`, scope, label));
}

// Types into a field as a user would; the typed keys' input events carry the whole new value.
export async function typeInto(element, text) {
  await element.clear();
  await element.sendKeys(text);
  await waitFor(`the field to read ${text}`, async () => (await element.getAttribute('value')) === text);
}

// With a single project the picker shows it fixed, without a menu.
export async function pickProject(driver, holder, name) {
  const buttons = await driver.findElements(By.css(`${holder} button`));
  if (buttons.length === 0) {
    assert.match(await textOf(driver, holder), new RegExp(name));
    return;
  }
  await buttons[0].click();
  await (await byText(driver, '[role=option]', name)).click();
}

// Picks a menu entry of a settings row's select by its place in the menu.
export async function pickSetting(driver, setting, index) {
  await (await driver.findElement(By.css(`[data-setting="${setting}"] button`))).click();
  const items = await waitFor('the open menu', async () => {
    const found = await driver.findElements(By.css('[role=menu]:not([inert]) [role=menuitemradio]'));
    return found.length > index ? found : undefined;
  });
  // The menu places itself once it has its size; click after it stopped moving.
  let last = '';
  await waitFor('the menu to settle', async () => {
    const rect = JSON.stringify(await items[index].getRect());
    const same = rect === last;
    last = rect;
    return same;
  });
  await items[index].click();
  await waitFor('the menu to close', async () => (await driver.findElements(By.css('[role=menu]'))).length === 0);
}

export const PALETTE = '[role=dialog][aria-label="Search and commands"]';

// Opens the palette afresh with Mod+K (an opening keeps what its sources answered) and types
// the query into its box. An open one is closed with Escape first, which steps out of a
// proposal or a list of proposals before it closes.
export async function openPalette(driver, query) {
  const open = async () => (await driver.findElements(By.css(PALETTE))).length > 0;
  for (let press = 0; press < 3 && (await open()); press++) {
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor('the palette to close', async () => !(await open()), 1000).catch(() => undefined);
  }
  assert.equal(await open(), false, 'the palette closes with Escape');
  await driver.actions().keyDown(Key.CONTROL).sendKeys('k').keyUp(Key.CONTROL).perform();
  const box = await waitFor('the palette box', async () => {
    const found = await driver.findElements(By.css(`${PALETTE} [role=combobox]`));
    return found[0];
  });
  await waitFor('the box to have the focus', () => driver.executeScript('return document.activeElement === arguments[0];', box));
  await box.clear();
  await box.sendKeys(query);
  let value;
  try {
    await waitFor(`the box to read ${query}`, async () => (value = await driver.executeScript('return arguments[0].value;', box)) === query);
  } catch (e) {
    throw new Error(`${e.message}; it reads ${JSON.stringify(value)}`);
  }
  return box;
}

export const textOf = (driver, css) => driver.executeScript('return document.querySelector(arguments[0])?.textContent.trim() ?? null;', css);

// The first element of a role whose accessible name (its label, else its text) matches.
export async function byRole(driver, role, name, { timeoutMs = 15000 } = {}) {
  const pattern = name instanceof RegExp ? { source: name.source, flags: name.flags } : null;
  return waitFor(`${role} ${name}`, () => driver.executeScript(
    `const [role, text, pattern] = arguments;
     const implicit = { button: 'button', link: 'a[href]', textbox: 'input:not([type]), input[type=text], textarea', searchbox: 'input[type=search]' };
     const css = '[role="' + role + '"]' + (implicit[role] ? ', ' + implicit[role] : '');
     const matches = (n) => pattern ? new RegExp(pattern.source, pattern.flags).test(n) : n === text;
     return [...document.querySelectorAll(css)].find((e) => {
       if (e.closest('[inert]') || e.getClientRects().length === 0) return false;
       const label = e.getAttribute('aria-label');
       return matches(label ?? e.textContent.replace(/\\s+/g, ' ').trim());
     }) ?? null;`, role, pattern ? null : name, pattern), timeoutMs);
}

// Clicks as a user would once the element is uncovered (a layer may still be fading out).
export async function press(element) {
  await waitFor('an uncovered click', async () => {
    try {
      await element.click();
      return true;
    } catch (e) {
      if (e.name === 'ElementClickInterceptedError') return false;
      throw e;
    }
  });
}

export const click = async (driver, role, name) => press(await byRole(driver, role, name));

export async function gone(driver, css, text) {
  await waitFor(`${css} without ${text}`, async () => !((await textOf(driver, css)) ?? '').includes(text));
}

// Clicks the confirming button of the open question, named as the page names it.
export async function confirm(driver, label) {
  const text = await waitFor('the question', () => textOf(driver, '[role=alertdialog]'));
  await click(driver, 'button', label);
  await waitFor('the question to close', async () => (await driver.findElements(By.css('[role=alertdialog]'))).length === 0);
  return text;
}

export function localDayStart(now = new Date()) {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate());
}

// A span of today before now, on whole minutes: up to `minutes` long, ending a minute ago.
export function spanToday(minutes, offsetMinutes = 0) {
  const now = Date.now();
  const dayStart = localDayStart().getTime();
  const room = Math.floor((now - dayStart) / 60000) - 2 - offsetMinutes;
  const length = Math.max(1, Math.min(minutes, Math.floor(room / 2)));
  const end = Math.floor(now / 60000) * 60000 - (1 + offsetMinutes) * 60000;
  return { start: new Date(end - length * 60000).toISOString(), end: new Date(end).toISOString(), length };
}

export async function setUpCatalog(driver, { hourlyRate = 60 } = {}) {
  const clientId = await ok(driver, 'create_client', {
    input: { name: 'Nordlicht GmbH', color: null, currencyCode: 'EUR', hourlyRate, roundingIncrementMinutes: 0, roundingMode: null },
  });
  const projectId = await ok(driver, 'create_project', {
    input: { clientId, name: 'Website', projectDescription: null, hourlyRate: 0, billableDefault: true, roundingIncrementMinutes: 0, budgetAmount: 0 },
  });
  return { clientId, projectId };
}

