// The three HTML views in Chromium: the page as resources/read gives it, in a sandboxed frame
// of a host page that speaks the host side through ext-apps' AppBridge, fed real tool results.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const peluSchema = fileURLToPath(new URL('../data/pelu_schema.sql', import.meta.url));

import { callTool, connect, makeContainer, share } from './harness.mjs';
import { keepScreenshot, launchBrowser, openView, serveHost } from './view_host.mjs';

const meetingDatabase = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript(open(sys.argv[2]).read())
db.executescript("""
INSERT INTO meetings VALUES (1, 'u-full', '<img src=x onerror=window.parent.hacked=1>', '2026-03-02T09:00:00Z', NULL, 3720,
                             '["Ann", "", "Bo"]', 'meeting');
INSERT INTO meetings VALUES (2, 'u-empty', 'Quiet', '2026-03-01T09:00:00Z', NULL, NULL, NULL, 'meeting');
INSERT INTO transcript_segments (meeting_id, speaker_label, start_ms, end_ms, text) VALUES
  (1, 'Ann', 65000, 70000, 'Hello'), (1, 'Bo', 3725000, 3726000, '<b>late</b>');
INSERT INTO summaries (meeting_id, markdown, model, generated_at) VALUES
  (1, '# Plan\n- one\n* two\n\nplain <i>text</i>', 'm', '2026-03-02T11:00:00Z');
INSERT INTO action_items (meeting_id, kind, text, assignee, done) VALUES (1, 'todo', 'Send notes', 'Ann', 1);
""")
db.commit()
`;

const textResult = (text, isError = false) => ({ content: [{ type: 'text', text }], isError });

describe('the HTML views in a host', () => {
  const ctx = {};
  before(async () => {
    ctx.box = makeContainer({ entries: 3 });
    const pelu = path.join(ctx.box.home.folders.XDG_DATA_HOME, 'pelu');
    fs.mkdirSync(pelu, { recursive: true });
    const made = spawnSync('python3', ['-c', meetingDatabase, path.join(pelu, 'pelu.sqlite'), peluSchema], { encoding: 'utf8' });
    assert.equal(made.status, 0, made.stderr);
    share(ctx.box.container, 'pelu');
    ctx.session = await connect(ctx.box.env);
    ctx.pages = {};
    for (const name of ['search-results', 'meeting-recap', 'time-entries']) {
      const read = await ctx.session.client.readResource({ uri: `ui://zarvo/${name}.html` });
      ctx.pages[name] = read.contents[0].text;
    }
    ctx.host = await serveHost();
    ctx.browser = await launchBrowser();
  });
  after(async () => {
    await ctx.browser?.close();
    await ctx.host?.close();
    await ctx.session?.close();
    ctx.box?.remove();
  });

  const tool = async (name, args) => ctx.session.client.callTool({ name, arguments: args });
  async function show(name, result, options) {
    const view = await openView(ctx.browser.browser, ctx.host.origin, ctx.pages[name], options);
    await view.frame.waitForSelector('main p.empty, main h1');
    if (result) {
      await view.send(result);
      await view.frame.waitForFunction(() => !document.querySelector('main')?.textContent.includes('Waiting for the result'));
    }
    return view;
  }

  test('search results group real hits by kind, hide the redacted one and request nothing', async () => {
    const view = await show('search-results', await tool('search', { query: 'a' }));
    try {
      const text = await view.text();
      assert.match(text, /^Search results\n/);
      assert.match(text, /\d+ results/);
      assert.match(text, /Time entries \(\d+\)/);
      assert.match(text, /Offers \(1\)[\s\S]*Offer Acme\s+Details hidden/);
      assert.match(text, /Kickoff Acme · Acme/);
      assert.equal(await view.frame.locator('.dot.pelu').count() > 0, true);
      // The contacts application's dot takes the colour of every other application.
      assert.equal(await view.frame.locator('.dot.vux').first().evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(138, 134, 125)');
      await keepScreenshot(view.page, 'search-results');
      await view.send(textResult('[]'));
      await view.frame.waitForFunction(() => document.querySelector('main').textContent.includes('Nothing found.'));
      assert.match(await view.text(), /0 results/);
      assert.deepEqual(view.errors, []);
      assert.deepEqual(view.requests, []);
    } finally {
      await view.close();
    }
  });

  test('the meeting recap keeps a hostile title as text and shows the transcript times', async () => {
    const result = await tool('get_meeting_transcript', { uuid: 'u-full', sensitive_data_confirmed: true });
    const view = await show('meeting-recap', result);
    try {
      assert.equal(await view.frame.locator('main img').count(), 0);
      assert.equal(await view.frame.locator('main h1').innerText(), '<img src=x onerror=window.parent.hacked=1>');
      assert.equal(await view.page.evaluate(() => window.hacked), undefined);
      const text = await view.text();
      assert.match(text, /pelu · .*2026.* · 62 min/);
      assert.deepEqual(await view.frame.locator('h2 + ul.rows li').first().innerText(), 'Ann');
      assert.equal(await view.frame.locator('ul.bullets li').count(), 2);
      assert.equal(await view.frame.locator('.read h3').innerText(), 'Plan');
      assert.match(text, /plain <i>text<\/i>/);
      assert.match(text, /Send notes · Ann\s+✓ Done/);
      assert.equal(await view.frame.locator('details').getAttribute('open'), null);
      await view.frame.locator('summary').click();
      assert.match(await view.text(), /01:05 Ann Hello/);
      assert.match(await view.text(), /1:02:05 Bo <b>late<\/b>/);
      assert.match(await view.text(), /Transcript 2 segments/);
      await keepScreenshot(view.page, 'meeting-recap');

      // Only the JSON value true counts as done.
      await view.send(textResult(JSON.stringify({ title: 'One', actionItems: [{ text: 'Call', done: 1 }] })));
      await view.frame.waitForFunction(() => document.querySelector('h1').textContent === 'One');
      assert.match(await view.text(), /Call\s+Open/);

      await view.send(await tool('get_meeting_transcript', { uuid: 'u-empty', sensitive_data_confirmed: true }));
      await view.frame.waitForFunction(() => document.querySelector('h1').textContent === 'Quiet');
      const quiet = await view.text();
      for (const empty of ['No attendees recorded.', 'No summary yet.', 'No action items.']) assert.ok(quiet.includes(empty), empty);
      assert.equal(await view.frame.locator('details').count(), 0);
      assert.deepEqual(view.errors, []);
      assert.deepEqual(view.requests, []);
    } finally {
      await view.close();
    }
  });

  test('errors, non-JSON and failed calls are one muted paragraph', async () => {
    const view = await show('meeting-recap', await tool('get_meeting_transcript', { uuid: 'nope', sensitive_data_confirmed: true }));
    try {
      assert.equal(await view.text(), 'no meeting with uuid nope');
      assert.equal(await view.frame.locator('main > p.empty').count(), 1);
      for (const [result, shown] of [[textResult('not json {'), 'not json {'], [textResult('{"title":"x"}', true), '{"title":"x"}'],
        [{ content: [] }, 'No data.'], [textResult('{"error":""}'), 'No data.']]) {
        await view.send(result);
        await view.frame.waitForFunction((s) => document.querySelector('main').innerText === s, shown);
      }
      assert.equal(await view.frame.locator('h1').count(), 0);
    } finally {
      await view.close();
    }
  });

  test('time entries, other node kinds and the readiness share one view', async () => {
    const view = await show('time-entries', await tool('list_nodes', { node_type: 'timeentry', limit: 200 }));
    try {
      let text = await view.text();
      assert.match(text, /^Time entries\n/);
      assert.match(text, /Tracked/i);
      assert.ok(await view.frame.locator('table').count() > 0);
      assert.match(text, /Day total/);
      await keepScreenshot(view.page, 'time-entries');

      await view.send(await tool('list_nodes', { node_type: 'meeting' }));
      await view.frame.waitForFunction(() => document.querySelector('h1').textContent === 'Items');
      assert.match(await view.text(), /Meetings \(\d+\)/);

      await view.send(await tool('get_engagement_summary', {}));
      await view.frame.waitForFunction(() => document.querySelector('h1').textContent === 'Ready to invoice');
      text = await view.text();
      assert.match(text, /Website\s+Acme GmbH/);
      assert.match(text, /⚠ 1 entry without a rate/);
      assert.match(text, /entries checked\.|entry checked\./);
      await keepScreenshot(view.page, 'readiness');

      const entry = (id, props) => ({ type: 'timeentry', urn: `zarvo:tavo/timeentry/${id}`, title: id, timestamp: '2026-03-02T09:00:00Z', props });
      await view.send(textResult(JSON.stringify([
        { type: 'meeting', title: 'M', app: 'pelu' },
        entry('billed', { billable: 1, invoiceRef: 'R-1', durationMinutes: 30, startTime: '2026-03-02T10:00:00Z' }),
        entry('free', { billable: false, invoiceRef: 'R-2', billedMinutes: 15, startTime: '2026-03-02T08:00:00Z' }),
      ])));
      await view.frame.waitForFunction(() => document.querySelector('h1').textContent === 'Time entries');
      text = await view.text();
      assert.match(text, /Entries\s+2/i);
      assert.match(text, /billed[\s\S]*0:30 h\s+✓ Billed/);
      assert.match(text, /free[\s\S]*0:15 h\s+Not billable/);
      assert.doesNotMatch(text, /\bM\b/);

      await view.send(textResult(JSON.stringify({
        ready: [
          { engagementId: '—', currency: 'EUR', readyMinutes: 30, readyCents: 5000, entryCount: 1 },
          { projectName: 'Site', engagementId: 'e2', currency: 'USD', readyMinutes: 60, readyCents: 12345, entryCount: 2 },
        ], rateMissing: [], unassigned: ['a', 'b'], scanned: 1,
      })));
      await view.frame.waitForFunction(() => document.querySelectorAll('.figure').length === 3);
      text = await view.text();
      assert.match(text, /€50\.00/);
      assert.match(text, /\$123\.45/);
      assert.match(text, /No project/);
      assert.match(text, /⚠ 2 entries without a client/);
      assert.doesNotMatch(text, /without a rate/);
      assert.match(text, /1 entry checked\./);
      assert.deepEqual(view.errors, []);
      assert.deepEqual(view.requests, []);
    } finally {
      await view.close();
    }
  });

  test('the host context sets language, theme and only safe style variables', async () => {
    const view = await show('time-entries', textResult('[]'), {
      hostContext: {
        locale: 'de-AT', theme: 'dark',
        styles: { variables: { '--color-text-primary': 'rgb(1, 2, 3)', '--Color-Background-Primary': 'red',
          '--color-background-primary': 'URL (x)', '--color-border-primary': 'x @ IMPORT y' } },
      },
    });
    try {
      const html = view.frame.locator('html');
      assert.equal(await html.getAttribute('data-theme'), 'dark');
      assert.equal(await html.getAttribute('lang'), 'de');
      assert.match(await view.text(), /^Zeiteinträge\n/);
      assert.match(await view.text(), /Keine Zeiteinträge\./);
      const style = await view.frame.evaluate(() => {
        const s = getComputedStyle(document.body);
        return { color: s.color, background: s.backgroundColor, inline: document.documentElement.getAttribute('style') };
      });
      assert.equal(style.color, 'rgb(1, 2, 3)');
      assert.equal(style.background, 'rgb(29, 28, 25)');
      assert.equal(style.inline, '--color-text-primary: rgb(1, 2, 3);');
      await keepScreenshot(view.page, 'time-entries-de-dark');

      await view.setContext({ locale: 'en-GB', theme: 'light' });
      await view.frame.waitForFunction(() => document.documentElement.lang === 'en');
      assert.match(await view.text(), /^Time entries\n/);
      assert.equal(await html.getAttribute('data-theme'), 'light');

      const answer = await view.page.evaluate(() => new Promise((resolve) => {
        window.addEventListener('message', (e) => { if (e.data && e.data.id === 'strange') resolve(e.data); });
        window.frameWindow.postMessage({ jsonrpc: '2.0', id: 'strange', method: 'ui/unknown' }, '*');
        window.frameWindow.postMessage({ jsonrpc: '2.0', method: 'ui/unknown-notification' }, '*');
      }));
      assert.deepEqual(answer, { jsonrpc: '2.0', id: 'strange', error: { code: -32601, message: 'Method not found' } });
      assert.deepEqual(await view.frame.evaluate(() => [ZR.hours(5), ZR.hours(-3), ZR.hours(90), ZR.money(150, ''), ZR.money(undefined, 'GBP'),
        ZR.t('{0}{0}-{1}', 'a', 2), ZR.tn('count', 1), ZR.int(2.5), ZR.int('3'), ZR.date('no date'), ZR.lang()]),
      ['0:05 h', '0:00 h', '1:30 h', '€1.50', '£0.00', 'aa-2', 'count.one', 3, null, '', 'en']);
      assert.ok((await view.page.evaluate(() => window.sizes.length)) > 0);
      assert.deepEqual(view.errors, []);
      assert.deepEqual(view.requests, []);
    } finally {
      await view.close();
    }
  });
});
