// The panel page in the real `tavo` program under xvfb-run, driven through WebKitWebDriver:
// a first start goes through the onboarding, which leaves the first client and project in the
// store and their timer running. Every step is checked in the store file (sqlite3, read-only).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webdriver, waitFor, processAlive, makeWorld, startDriven } from './harness.mjs';
import { INTERNAL, ORIGIN, PROGRAM, programPid, shot, sql, windowWithLabel } from './program.mjs';
import path from 'node:path';

const { By, Key } = webdriver;

async function startPanel(t, name) {
  const world = makeWorld(name);
  const started = await startDriven(PROGRAM, world, ['--automation']);
  const pid = await waitFor('the program pid', () => programPid(world));
  t.after(() => {
    if (processAlive(pid)) process.kill(pid, 'SIGKILL');
    started.driverProcess.kill('SIGTERM');
  });
  const { driver } = started;
  const panel = await waitFor('the panel window', () => windowWithLabel(driver, 'panel'), 30000);
  await driver.switchTo().window(panel);
  await driver.get(`${ORIGIN}/index.html`);
  // A start shows the panel (an onboarding that is not done yet opens it as well).
  await waitFor('the panel shown', () => world.log().includes('panel Ensure('), 15000);
  return { world, driver, db: path.join(world.dir, 'data', 'tavo.sqlite') };
}

test('a first start: the onboarding in the panel leaves the first client and project, their timer running', async (t) => {
  const { world, driver, db } = await startPanel(t, 'panel-onboarding');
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
    const field = await waitFor('the focused field', () => driver.executeScript(
      "const a = document.activeElement; return a && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA') ? a : null;"));
    await field.sendKeys(text, Key.ENTER);
  };
  await typeInFocused('Nordwind');
  await waitFor('the project step', async () => (await driver.executeScript('return document.body.textContent;')).includes('First project for Nordwind'));
  await typeInFocused('Website');
  await waitFor('the finish page', async () => (await driver.findElements(By.css('[data-testid=onboarding-finish]'))).length > 0, 15000);
  await shot(driver, 'panel-onboarding-finish');

  const clients = await waitFor('the first client in the store', () => {
    const rows = sql(db, `SELECT id, name FROM client WHERE id <> '${INTERNAL}'`);
    return rows.length === 1 ? rows : undefined;
  });
  assert.equal(clients[0].name, 'Nordwind');
  const projects = sql(db, `SELECT id, name FROM project WHERE client_id = '${clients[0].id}'`);
  assert.deepEqual(projects.map((p) => p.name), ['Website']);
  const running = await waitFor('its timer', () => {
    const rows = sql(db, 'SELECT project_id, is_running FROM time_entry WHERE is_running = 1');
    return rows.length === 1 ? rows : undefined;
  });
  assert.equal(running[0].project_id, projects[0].id);

  // The finish page speaks of this desktop's top bar, not of another system's taskbar.
  const finish = await driver.executeScript("return document.querySelector('[data-testid=onboarding-finish]').textContent;");
  assert.match(finish, /Tavo now lives in the top bar/);
  const done = await waitFor('the Done button', () => driver.executeScript(
    "return [...document.querySelectorAll('button')].find((b) => !b.closest('[inert]') && b.textContent.trim() === 'Done') ?? null;"));
  await done.click();
  await waitFor('the finish page to close', async () => (await driver.findElements(By.css('[data-testid=onboarding-finish]'))).length === 0);
  await waitFor('the main view', async () => (await driver.findElements(By.css('[data-testid=panel-main]'))).length > 0);
  await shot(driver, 'panel-after-onboarding');
});
