// The panel page in the real `tavo` program under xvfb-run, driven through WebKitWebDriver:
// a first start goes through the onboarding, which leaves the first client and project in the
// store and their timer running. Every step is checked in the store file (sqlite3, read-only).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from './harness.mjs';
import { closeOnboardingFinish, completeOnboarding, onboardedCatalog, shot, sql, startPanel } from './program.mjs';

test('a first start: the onboarding in the panel leaves the first client and project, their timer running', async (t) => {
  const { world, driver, db } = await startPanel(t, 'panel-onboarding');
  // A start shows the panel (an onboarding that is not done yet opens it as well).
  await waitFor('the panel shown', () => world.log().includes('panel Ensure('), 15000);
  await completeOnboarding(driver, 'Nordwind', 'Website');

  const { projectId } = await onboardedCatalog(db, 'Nordwind', 'Website');
  const running = await waitFor('its timer', () => {
    const rows = sql(db, 'SELECT project_id, is_running FROM time_entry WHERE is_running = 1');
    return rows.length === 1 ? rows : undefined;
  });
  assert.equal(running[0].project_id, projectId);

  // The finish page speaks of this desktop's top bar, not of another system's taskbar.
  const finish = await driver.executeScript("return document.querySelector('[data-testid=onboarding-finish]').textContent;");
  assert.match(finish, /Tavo now lives in the top bar/);
  await closeOnboardingFinish(driver);
  await shot(driver, 'panel-after-onboarding');
});
