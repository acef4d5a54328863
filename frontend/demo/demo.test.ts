import { describe, expect, it } from 'vitest';
import { COMMANDS, type CommandName } from '../bridge/command-table';
import { argumentsOf } from '../bridge/commands';
import { setLanguage, uiText } from '../kit/i18n/locale.svelte';
import { HANDLERS } from './commands';
import { createDemo, type DemoOptions } from './module';
import { seedRecord, SEED_CLIENTS } from './client-record';
import { placeLanes, roundingOf, statusLine } from './views';
import type { DemoEntry } from './world';

// A pinned clock: Wednesday 8 July 2026, 15:00 local time.
const NOW = new Date(2026, 6, 8, 15, 0).getTime();
const MIN = 60_000;

function make(query = '', extra: DemoOptions = {}) {
  const pending: { fn: () => void; ms: number }[] = [];
  const demo = createDemo({
    params: new URLSearchParams(query), now: () => NOW, sleep: () => Promise.resolve(), log: () => {},
    browser: { language: 'en-GB', userAgent: 'X11; Linux', platform: 'Linux x86_64' },
    later: (fn, ms) => void pending.push({ fn, ms }), ...extra,
  });
  const events: { event: string; payload: unknown }[] = [];
  for (const event of ['tavo://snapshot', 'mini://state', 'main://navigate', 'panel://shown', 'panel://hidden', 'nudge://hide', 'nudge://show', 'zarvo://update-progress'])
    void demo.listen(event, (payload) => events.push({ event, payload }));
  return { demo, events, pending, w: demo.world };
}

const call = (demo: ReturnType<typeof make>['demo'], name: CommandName, ...values: unknown[]) => demo.invoke(name, argumentsOf(name, values));
const running = (w: ReturnType<typeof make>['w']) => w.entries.filter((e) => e.isRunning);
const isoAt = (d: number, h: number, m = 0) => new Date(2026, 6, d, h, m).toISOString();

describe('command table', () => {
  it('answers exactly the bridge commands', () => {
    expect(Object.keys(HANDLERS).sort()).toEqual(Object.keys(COMMANDS).sort());
    expect(Object.keys(HANDLERS)).toHaveLength(115);
  });

  it('rejects an unknown command with the native text', async () => {
    const { demo } = make();
    await expect(demo.invoke('no_such_command', {})).rejects.toBe('not implemented in mock: no_such_command');
    await expect(demo.invoke('toString', {})).rejects.toBe('not implemented in mock: toString');
  });
});

// Every command with arguments under the bridge's keys: what it answers, or the text it rejects with.
const P1 = 'P11-DEMO-0000-0000-000000000000';
const C1 = 'C1-DEMO-0000-0000-000000000000';
const E1 = 'E01-DEMO-0000-0000-000000000000';
const INVOICED = 'E14-DEMO-0000-0000-000000000000';
type Case = [CommandName, unknown[], 'ok' | { rejects: string }];
const CASES: Case[] = [
  ['get_snapshot', [], 'ok'], ['open_main_window', ['kunden', 'acme'], 'ok'], ['open_settings_window', ['general', null], 'ok'],
  ['open_reports_window', [], 'ok'], ['main_set_dirty', [true], 'ok'], ['close_main_window', [false], 'ok'], ['quit_app', [], 'ok'],
  ['open_external', ['mailto:x@example.com'], 'ok'], ['reveal_path', ['/tmp'], 'ok'], ['open_data_folder', [], 'ok'], ['open_log_folder', [], 'ok'],
  ['clear_error', [], 'ok'], ['update_settings', [{ appearance: 'dark' }], 'ok'], ['set_toggle_shortcut', [' Ctrl+Alt+K '], 'ok'],
  ['configure_toggle_shortcut', [], 'ok'], ['check_for_updates', [], 'ok'],
  ['download_update', [], { rejects: 'settings.general.updates.notice.noUpdate' }],
  ['install_update', [[]], { rejects: 'settings.general.updates.notice.notDownloaded' }],
  ['whats_new_media', ['1.0', 'a.png'], { rejects: 'Offline preview: no media.' }], ['whats_new_from_swift', [], 'ok'],
  ['send_feedback', ['bug', 'x', null, null, false], 'ok'], ['panel_ready', [], 'ok'], ['panel_report_height', [300], 'ok'],
  ['panel_set_modal', [1], 'ok'], ['panel_set_hold', ['ime', true], 'ok'], ['panel_esc_root', [], 'ok'], ['panel_hide', ['blur'], 'ok'],
  ['panel_touch', [], 'ok'], ['panel_set_period', ['custom', '2026-07-01', null], 'ok'],
  ['start_timer', [{ projectId: P1, description: null, mode: 'parallel', backdateToUntracked: false, source: 'panel' }], 'ok'],
  ['stop_timer', ['nope'], { rejects: 'Time entry not found' }], ['stop_timer_at', ['nope', isoAt(8, 14)], { rejects: 'Time entry not found' }],
  ['stop_all_timers', [], 'ok'], ['update_running_entry', [E1, { description: 'x', projectId: null, startTime: isoAt(8, 14) }], { rejects: 'The timer is no longer running.' }],
  ['resolve_recovery', ['p', 'resume'], 'ok'], ['resolve_idle_recovery', ['p', 'keep'], 'ok'], ['get_entry', [E1], 'ok'],
  ['get_project_entries', [P1, 'thisMonth'], 'ok'], ['get_day_timeline', [0], 'ok'], ['prepare_backfill', [isoAt(8, 13), isoAt(8, 14)], 'ok'],
  ['add_manual_entry', [{ clientId: C1, projectId: P1, description: 'x', notes: null, startTime: isoAt(8, 9), endTime: isoAt(8, 10), billable: true }], 'ok'],
  ['update_entry', [INVOICED, { clientId: C1, projectId: P1, description: 'x', notes: null, startTime: isoAt(8, 9), endTime: isoAt(8, 10), billable: true, unlockInvoiced: false }], { rejects: 'This entry is invoiced.' }],
  ['delete_entry', [INVOICED], { rejects: "Invoiced entries can't be deleted." }], ['set_entry_ignored', [E1, true], { rejects: 'Only entries without a project can be ignored' }],
  ['list_ignored_entries', [], 'ok'], ['assign_entry', [E1, 'nope'], { rejects: 'Client or project not found' }], ['search_entries', ['review'], 'ok'],
  ['get_bucket_entries', [isoAt(1, 0), 'week'], 'ok'], ['list_entries', ['thisMonth'], 'ok'], ['list_saved_filters', [], 'ok'],
  ['save_filter', [{ name: '  ' }], { rejects: 'Filter name is required' }], ['delete_saved_filter', ['SF-DEMO'], 'ok'], ['get_meeting_proposals', [], 'ok'],
  ['get_day_review', [0], 'ok'], ['accept_day_proposals', [0, []], 'ok'], ['set_day_proposal_dismissed', [0, 'range-1', true], 'ok'],
  ['suite_search', [''], 'ok'], ['suite_commands', [], 'ok'], ['open_suite_ask_link', ['r'], 'ok'], ['refresh_suite_contacts', [], 'ok'],
  ['invoke_suite_action', ['pelu.startRecording', '{}'], 'ok'], ['suite_intent_availability', [], 'ok'], ['resolve_sentence', ['two hours yesterday'], 'ok'],
  ['run_suite_own_action', ['tavo.stopTimer', '{}'], 'ok'], ['retry_suite_sync', [], 'ok'], ['get_catalog', [], 'ok'], ['ensure_internal_project', [], 'ok'],
  ['dismiss_internal_hint', [], 'ok'], ['create_client', [{ name: 'acme gmbh ' }], { rejects: 'A client with this name already exists.' }],
  ['update_client', ['TAVO-INTERNAL', { name: 'X' }], { rejects: '“Internal” is Tavo’s own area and can’t be changed or deleted.' }],
  ['delete_client', ['nope'], { rejects: 'Client not found' }], ['restore_client', ['C9-DEMO-ARCHIVED-0000-000000000000'], 'ok'],
  ['permanently_delete_client', [C1], { rejects: 'Cannot permanently delete an active client' }], ['create_project', [{ name: 'X', clientId: 'nope' }], { rejects: 'Client not found' }],
  ['update_project', ['nope', { name: 'X' }], { rejects: 'Project not found' }], ['delete_project', ['nope'], { rejects: 'Project not found' }],
  ['restore_project', [P1], 'ok'], ['permanently_delete_project', [P1], { rejects: 'Cannot permanently delete an active project' }],
  ['project_delete_plan', [P1], 'ok'], ['delete_project_and_entries', [P1], { rejects: "Stop this project's running timer first." }],
  ['get_report', [{ period: 'thisMonth' }], 'ok'], ['export_csv', ['thisMonth'], 'ok'], ['export_report_csv', [{}], 'ok'], ['export_timesheet_pdf', [C1, {}], 'ok'],
  ['list_webhooks', [], 'ok'], ['save_webhook', [{ url: 'http://x.example' }], { rejects: 'Only HTTPS URLs are allowed.' }], ['delete_webhook', ['W1-DEMO'], 'ok'],
  ['test_webhook', ['W1-DEMO'], 'ok'], ['list_webhook_deliveries', [null], 'ok'], ['companion_status', [], 'ok'], ['companion_start_pairing', [], 'ok'],
  ['companion_revoke', ['a1'.repeat(16)], 'ok'], ['mcp_status', [], 'ok'], ['install_mcp', ['cursor'], 'ok'], ['uninstall_mcp', ['cursor'], 'ok'],
  ['agent_tools_status', [], 'ok'], ['set_agent_tool_enabled', ['codex', true], 'ok'], ['backup_status', [], 'ok'], ['backup_create', [], 'ok'],
  ['backup_pick_file', [], 'ok'], ['backup_restore', ['/x', ''], { rejects: 'This backup is encrypted — please enter the password.' }],
  ['backup_set_password', ['pw'], 'ok'], ['backup_choose_folder', [], 'ok'], ['reset_all_entries', [], 'ok'], ['onboarding_set_phase', ['setup'], 'ok'],
  ['onboarding_complete_setup', [{ clientName: '', projectName: '' }], 'ok'], ['onboarding_close', [], 'ok'], ['onboarding_reopen_setup', [], 'ok'],
  ['nudge_act', ['n', 'track'], 'ok'], ['nudge_report_height', ['n', 80], 'ok'], ['nudge_ready', [], 'ok'], ['mini_timer_ready', [], 'ok'],
  ['mini_timer_report_size', [200, 40], 'ok'], ['mini_timer_pointer', ['up', 0, 0], 'ok'], ['mini_timer_reset_position', [], 'ok'],
];

describe('every command', () => {
  it('has a case for each name', () => {
    expect(CASES.map((c) => c[0]).sort()).toEqual(Object.keys(COMMANDS).sort());
  });

  it.each(CASES)('%s', async (name, values, outcome) => {
    setLanguage('en');
    const { demo } = make('lang=en');
    const answer = call(demo, name, ...values);
    if (outcome === 'ok') await expect(answer).resolves.not.toBeUndefined();
    else {
      const text = outcome.rejects.includes(' ') || !outcome.rejects.includes('.notice.') ? outcome.rejects : uiText(outcome.rejects);
      await expect(answer).rejects.toBe(text);
    }
  });
});

describe('publication', () => {
  // [command, args, data changed]
  const table: [CommandName, unknown[], boolean][] = [
    ['stop_all_timers', [], true],
    ['add_manual_entry', [{ clientId: C1, projectId: P1, description: 'Notes', notes: null, startTime: isoAt(8, 9), endTime: isoAt(8, 10), billable: true }], true],
    ['create_client', [{ name: 'Neu AG' }], true],
    ['reset_all_entries', [], true],
    ['update_settings', [{ trayLabel: 'off' }], false],
    ['dismiss_internal_hint', [], false],
    ['clear_error', [], false],
  ];
  it.each(table)('%s bumps the revision and pushes the snapshot', async (name, values, data) => {
    const { demo, events, w } = make();
    await call(demo, name, ...values);
    expect(w.revision).toBe(1);
    expect(w.dataRevision).toBe(data ? 1 : 0);
    const pushed = events.filter((e) => e.event === 'tavo://snapshot');
    expect(pushed).toHaveLength(1);
    expect((pushed[0]!.payload as { revision: number }).revision).toBe(1);
    expect(events.some((e) => e.event === 'mini://state')).toBe(true);
  });

  it('update_settings replaces the sections it is given, the mini timer included, and empties the language to none', async () => {
    const { demo, w } = make('lang=de&mini=1');
    const mini = { enabled: false, hideWhenIdle: true, hideFromCapture: true };
    await call(demo, 'update_settings', { miniTimer: mini, language: '', unknownKey: 1 });
    expect(w.settings.miniTimer).toEqual(mini);
    expect(w.settings.language).toBe(null);
    expect('unknownKey' in w.settings).toBe(false);
    mini.enabled = true;
    expect((w.settings.miniTimer as { enabled: boolean }).enabled).toBe(false);
  });

  it('reads change nothing', async () => {
    const { demo, events, w } = make();
    for (const name of ['get_snapshot', 'get_catalog', 'list_entries', 'get_report', 'get_day_timeline'] as CommandName[]) await call(demo, name, 'thisMonth');
    expect(w.revision).toBe(0);
    expect(events).toHaveLength(0);
  });

  it('the minute push comes 50 ms after the next whole minute', () => {
    const { pending } = make('', { minuteTimer: true });
    expect(pending.map((p) => p.ms)).toEqual([60_050]);
  });
});

describe('demo data on a pinned clock', () => {
  it.each([
    // loaded on, the demo's 1 July entry shows on
    [new Date(2026, 6, 10, 12), 8],
    [new Date(2026, 6, 9, 12), 1],
    [new Date(2026, 6, 3, 12), 1],
  ])('loaded on %s, the 1 July entries fall on day %i', (date, day) => {
    const demo = createDemo({ params: new URLSearchParams('lang=en'), now: () => date.getTime(), sleep: () => Promise.resolve(), later: () => {} });
    const e = demo.world.entries.find((x) => x.description === 'Checked accessibility (WCAG)')!;
    expect(new Date(e.start).getDate()).toBe(day);
    expect(new Date(e.start).getHours()).toBe(10);
  });

  it('has four clients, the archived one and the internal area; three timers by default', () => {
    const { w } = make('lang=en');
    expect(w.clients.map((c) => c.name)).toEqual(['Acme GmbH', 'Nordlys AS', 'Kiosk Studio GbR', 'Fjord Labs', 'Altkunde KG', 'Internal']);
    expect(running(w).map((e) => e.description)).toEqual(['Homepage polish', 'Live debugging sync errors', 'On-call: Incident #4821']);
    expect(running(w)[0]!.start).toBe(NOW - 68 * MIN);
  });

  it.each([['timers=0', 0, 0], ['timers=5', 3, 5], ['', 3, 3]])('%s: %i running, %i mini rows', (q, n, rows) => {
    const { demo, w } = make(q);
    expect(running(w)).toHaveLength(n);
    expect((demo.debug.miniView() as { rows: unknown[] }).rows).toHaveLength(rows);
  });

  it('settings carry the members the native settings file names', () => {
    const { w } = make('lang=en');
    const s = w.settings as unknown as Record<string, Record<string, unknown>>;
    const cases: Array<[string, string[]]> = [
      ['idle', ['detectionEnabled', 'timeoutMinutes']],
      ['billing', ['defaultCurrencyCode', 'defaultRoundingIncrementMinutes', 'defaultRoundingMode']],
      ['agents', ['idleMinutes', 'statuslineEnabled', 'projectMapping']],
      ['updates', ['automaticCheck']],
      ['nudge', ['enabled', 'thresholdMinutes', 'workHoursEnabled', 'workStartHour', 'workEndHour', 'workdays', 'snoozeMinutes', 'endOfDayEnabled', 'endOfDayHour', 'endOfDayMinUntracked', 'learnAppProjects']],
    ];
    for (const [section, keys] of cases) expect(Object.keys(s[section]!).sort()).toEqual([...keys].sort());
  });

  it('empty: no clients until the internal area is asked for', async () => {
    const { demo, w } = make('empty=1');
    expect(w.clients).toHaveLength(0);
    expect((demo.debug.snapshot() as { panel: { clients: unknown[] } }).panel.clients).toHaveLength(0);
    const project = (await call(demo, 'ensure_internal_project')) as { id: string };
    expect(project.id).toBe('TAVO-INTERNAL-GENERAL');
    expect(w.clients.map((c) => c.id)).toEqual(['TAVO-INTERNAL']);
  });

  it.each([['lang=de', 'Homepage', 'Feinschliff Startseite'], ['lang=en', 'Homepage', 'Homepage polish'], ['', 'browser en', 'Homepage polish']])('%s gives %s text', (q, _label, text) => {
    const { w } = make(q);
    expect(running(w)[0]!.description).toBe(text);
  });

  it('invoiced entries carry their title and frozen earnings', async () => {
    const { demo } = make();
    const row = (await call(demo, 'get_entry', INVOICED)) as { invoiceTitle: string; isInvoiced: boolean; earnings: number };
    expect(row).toMatchObject({ invoiceTitle: 'RE-2026-001', isInvoiced: true, earnings: 480 });
  });
});

describe('entry rules', () => {
  it.each([[60, 'stops now'], [120, 'rejects']])('stop_timer_at %i s ahead %s', async (ahead, what) => {
    setLanguage('en');
    const { demo, w } = make();
    const e = running(w)[0]!;
    const answer = call(demo, 'stop_timer_at', e.id, new Date(NOW + ahead * 1000).toISOString());
    if (what === 'rejects') await expect(answer).rejects.toBe(uiText('timer.error.stopAtFuture'));
    else {
      await answer;
      expect(e).toMatchObject({ isRunning: false, end: NOW, durationMinutes: 68 });
    }
  });

  it.each([
    ['23:00–01:00', isoAt(7, 23), isoAt(7, 1), 120, null],
    ['09:00–09:00', isoAt(7, 9), isoAt(7, 9), 0, 'End time must be after start time.'],
    ['future start', isoAt(8, 16), isoAt(8, 17), 0, 'Start time cannot be in the future.'],
  ])('manual entry %s', async (_l, start, end, minutes, error) => {
    const { demo, w } = make('lang=en');
    const answer = call(demo, 'add_manual_entry', { clientId: C1, projectId: P1, description: 'x', notes: null, startTime: start, endTime: end, billable: true });
    if (error) await expect(answer).rejects.toBe(error);
    else {
      const id = await answer;
      expect(w.entries.find((e) => e.id === id)!.durationMinutes).toBe(minutes);
    }
  });

  it('delete_client deletes a client with only archived projects and no entries; archives one with entries', async () => {
    const { demo, w } = make();
    const id = (await call(demo, 'create_client', { name: 'Leer' })) as string;
    const pid = (await call(demo, 'create_project', { name: 'Alt', clientId: id })) as string;
    await call(demo, 'delete_project', pid);
    expect(await call(demo, 'delete_client', id)).toBe('deleted');
    await call(demo, 'stop_all_timers');
    expect(await call(demo, 'delete_client', C1)).toBe('archived');
    expect(w.clients.find((c) => c.id === C1)!.isActive).toBe(false);
  });

  it('save_webhook with an empty secret removes the stored one', async () => {
    const { demo } = make();
    await call(demo, 'save_webhook', { id: 'W1-DEMO', url: 'https://hooks.example.com/x', secret: '' });
    const [hook] = (await call(demo, 'list_webhooks')) as { hasSecret: boolean; createdAt: string }[];
    expect(hook).toMatchObject({ hasSecret: false, createdAt: new Date(2026, 5, 2, 10).toISOString() });
  });

  it('search ignores diacritics and case, and stops at 200', async () => {
    const { demo, w } = make();
    w.entries.push({ ...w.entries[0]!, id: 'X1', description: 'Überprüfung der Größe' });
    const found = (await call(demo, 'search_entries', 'UBERPRUFUNG der gro')) as { entries: { id: string }[] };
    expect(found.entries.map((e) => e.id)).toEqual(['X1']);
    for (let i = 0; i < 201; i++) w.entries.push({ ...w.entries[0]!, id: `S${i}`, description: 'Needle' });
    expect(await call(demo, 'search_entries', 'needle')).toMatchObject({ truncated: true, entries: expect.any(Array) });
    expect(((await call(demo, 'search_entries', 'needle')) as { entries: unknown[] }).entries).toHaveLength(200);
  });

  it('install_update refuses a timer started after the download without its id', async () => {
    setLanguage('en');
    const { demo, w } = make('updates=inApp&update=2.0.0');
    await call(demo, 'check_for_updates');
    await call(demo, 'download_update');
    const confirmed = running(w).map((e) => e.id);
    await call(demo, 'start_timer', { projectId: 'P41-DEMO-0000-0000-000000000000', description: null, mode: 'parallel', backdateToUntracked: false, source: 'x' });
    await expect(call(demo, 'install_update', confirmed)).rejects.toBe(uiText('settings.general.updates.notice.unconfirmedTimers'));
    await expect(call(demo, 'install_update', running(w).map((e) => e.id))).resolves.toBeNull();
  });

  it('start_timer replaces, hides the panel and brings it back later', async () => {
    const { demo, events, pending, w } = make('lang=en');
    await call(demo, 'start_timer', { projectId: P1, description: ' ', mode: 'replace', backdateToUntracked: false, source: 'x' });
    expect(running(w).map((e) => e.description)).toEqual(['Working on Website Relaunch']);
    expect(events.find((e) => e.event === 'panel://hidden')!.payload).toEqual({ openId: 1, reason: 'timerStarted' });
    expect(pending.at(-1)!.ms).toBe(1200);
    pending.at(-1)!.fn();
    expect(events.at(-3)).toMatchObject({ event: 'panel://shown', payload: { openId: 2, reason: 'tray' } });
    expect(w.runtime.recentProjectIds[0]).toBe(P1);
  });
});

describe('views', () => {
  const block = (id: string, projectId: string | null, from: number, to: number) => ({ e: { id, projectId } as DemoEntry, start: from * MIN, end: to * MIN, lane: 0 });

  it('three overlapping projects take three lanes; a later block of the first goes back to its lane', () => {
    const blocks = [block('a', 'p1', 0, 60), block('b', 'p2', 10, 70), block('c', 'p3', 20, 80), block('d', 'p1', 100, 120)];
    expect(placeLanes(blocks)).toBe(3);
    expect(blocks.map((b) => b.lane)).toEqual([0, 1, 2, 0]);
  });

  it.each([[5, 0], [6, 1]])('a pause of %i minutes gives %i gaps', async (pause, gaps) => {
    const { demo, w } = make('timers=0&empty=1');
    const day = new Date(2026, 6, 8, 9).getTime();
    w.entries.push({ id: 'A', clientId: null, projectId: null, description: 'a', notes: null, start: day, end: day + 30 * MIN, durationMinutes: 30, isRunning: false, isManual: true, billable: false, zgInvoiceRef: null, frozenEarnings: null, lastHeartbeat: null });
    w.entries.push({ ...w.entries[0]!, id: 'B', start: day + (30 + pause) * MIN, end: day + (60 + pause) * MIN });
    expect(((await call(demo, 'get_day_timeline', 0)) as { gaps: unknown[] }).gaps).toHaveLength(gaps);
  });

  it('today without entries shows the whole day in one lane', async () => {
    const { demo } = make('empty=1&timers=0');
    const t = (await call(demo, 'get_day_timeline', 0)) as { window: { start: string; end: string }; laneCount: number; gaps: unknown[] };
    expect(t).toMatchObject({ laneCount: 1, gaps: [], window: { start: new Date(2026, 6, 8).toISOString(), end: new Date(2026, 6, 9).toISOString() } });
  });

  it.each([[24, 'x'.repeat(24)], [25, `${'x'.repeat(23)}…`]])('a task of %i characters labels as %s', (n, label) => {
    const { w } = make('timers=0');
    w.entries.push({ ...w.entries[0]!, id: 'R', description: 'x'.repeat(n), isRunning: true, start: NOW - 5 * MIN, end: null });
    expect(statusLine(w).label).toBe(`${label} - 0:05`);
  });

  it('the snapshot carries the native keys', () => {
    const { demo } = make();
    const s = demo.debug.snapshot() as Record<string, unknown>;
    expect(Object.keys(s).sort()).toEqual(['appBuild', 'appVersion', 'backup', 'chips', 'currencyCode', 'dataRevision', 'idleRecovery', 'internalHintDismissed', 'lastError', 'nudge', 'now', 'onboarding', 'panel', 'recentProjectIds', 'recovery', 'revision', 'settings', 'shell', 'status', 'suggestion', 'suite', 'timeline', 'timers', 'today', 'unassigned', 'untracked'].sort());
    expect(s.now).toBe(new Date(NOW).toISOString());
  });
});

describe('demo client record', () => {
  it('copies the three values and leaves currency and rounding absent', () => {
    expect(seedRecord('Acme GmbH', 95, '#E9B949')).toEqual({ name: 'Acme GmbH', color: '#E9B949', currencyCode: null, hourlyRate: 95, roundingIncrementMinutes: null, roundingMode: null });
    expect(seedRecord('', 0, '').name).toBe('');
    expect(SEED_CLIENTS.map((c) => [c.name, c.color])).toEqual([['Acme GmbH', '#E9B949'], ['Nordlys AS', '#5B8DEF'], ['Kiosk Studio GbR', '#43B888'], ['Fjord Labs', '#B57BE0']]);
  });
});

describe('report and periods', () => {
  it('a custom range whose end lies before its start covers the start day only', async () => {
    const { periodRange } = await import('./views');
    const { w } = make();
    expect(periodRange(w, 'custom', '2026-07-05', '2026-07-01')).toEqual({ start: new Date(2026, 6, 5).getTime(), end: new Date(2026, 6, 6).getTime() });
  });

  it.each([[0.85, 'tight'], [1, 'tight'], [1.01, 'over'], [0.5, 'onTrack']])('a budget at %f of its limit is %s', async (share, state) => {
    const { demo, w } = make('timers=0');
    const p = w.projects.find((x) => x.id === 'P41-DEMO-0000-0000-000000000000')!; // 8 hours in total
    w.entries = w.entries.filter((e) => e.projectId !== p.id);
    w.entries.push({ ...w.entries[0]!, id: 'B1', clientId: p.clientId, projectId: p.id, billable: true, durationMinutes: Math.round(480 * share), zgInvoiceRef: null });
    const r = (await call(demo, 'get_report', { period: 'allTime' })) as { budgets: { projectId: string; state: string }[] };
    expect(r.budgets.find((b) => b.projectId === p.id)!.state).toBe(state);
  });

  it('two currencies leave the effective rate and the aging empty', async () => {
    const { demo, w } = make('timers=0');
    w.clients.find((c) => c.id === 'C2-DEMO-0000-0000-000000000000')!.currencyCode = 'NOK';
    const r = (await call(demo, 'get_report', { period: 'allTime' })) as { kpis: { effectiveRate: number | null; earningsByCurrency: { code: string }[] }; openItems: { aging: unknown } };
    expect(r.kpis.earningsByCurrency.map((e) => e.code)).toEqual(['EUR', 'NOK']);
    expect(r.kpis.effectiveRate).toBeNull();
    expect(r.openItems.aging).toBeNull();
  });

  it('one currency gives an effective rate and the aging', async () => {
    const { demo } = make('timers=0');
    const r = (await call(demo, 'get_report', { period: 'thisMonth' })) as { kpis: { effectiveRate: number | null }; openItems: { aging: { currencyCode: string } | null }; previousKpis: unknown };
    expect(r.kpis.effectiveRate).toBeGreaterThan(0);
    expect(r.openItems.aging?.currencyCode).toBe('EUR');
    expect(r.previousKpis).not.toBeNull();
  });
});

describe('other answers', () => {
  it.each([
    ['', 6],
    ['nordlys', 2],
    ['RE-2024', 1],
  ])('suite search %j finds %i', async (query, count) => {
    const { demo } = make();
    expect(((await call(demo, 'suite_search', query)) as unknown[]).length).toBe(count);
  });

  it.each([
    ['', 'pelu.startRecording', { outcome: 'done', app: 'pelu', line: 'Aufnahme läuft.' }],
    ['suite=queued', 'vux.knockContact', { outcome: 'queued', app: 'vux', line: null }],
    ['suite=unreachable', 'vux.knockContact', { outcome: 'failed', app: 'vux', line: 'Liska Oberholm ist gerade nicht erreichbar.' }],
    ['', 'ranvo.newInvoice', { outcome: 'done', app: 'ranvo', line: 'Erledigt.' }],
  ])('%s %s', async (query, actionId, outcome) => {
    const { demo } = make(query);
    expect(await call(demo, 'invoke_suite_action', actionId, '{}')).toEqual(outcome);
  });

  it.each([
    ['C3-DEMO-0000-0000-000000000000', '~/Downloads/Tavo-Beleg-Kiosk-Studio-GbR.pdf'],
    ['nope', '~/Downloads/Tavo-Beleg-Kunde.pdf'],
  ])('timesheet of %s goes to %s', async (client, path) => {
    const { demo } = make();
    expect(await call(demo, 'export_timesheet_pdf', client, {})).toEqual({ path });
  });

  it('open_main_window passes a section on only for the clients page', async () => {
    const { demo, events } = make();
    await call(demo, 'open_main_window', 'kunden', 'bad section!');
    await call(demo, 'open_main_window', 'heute', 'ok');
    expect(events.filter((e) => e.event === 'main://navigate').map((e) => e.payload)).toEqual([
      { page: 'kunden', pane: null, section: null },
      { page: 'heute', pane: null, section: null },
    ]);
    expect(events.find((e) => e.event === 'panel://hidden')!.payload).toEqual({ openId: 1, reason: 'openMain' });
  });

  it('backup restore takes only the demo password', async () => {
    const { demo } = make('lang=de');
    await expect(call(demo, 'backup_restore', '/x', 'falsch')).rejects.toBe('Passwort falsch oder Datei beschädigt.');
    await expect(call(demo, 'backup_restore', '/x', 'tavo')).resolves.toBeNull();
  });

  it('download sends thirteen progress events, then fails when asked', async () => {
    const { demo, events } = make('updates=inApp&update=2.0.0&updateFail=download');
    await call(demo, 'check_for_updates');
    await expect(call(demo, 'download_update')).rejects.toBe('The update signature could not be verified.');
    const progress = events.filter((e) => e.event === 'zarvo://update-progress').map((e) => (e.payload as { downloaded: number }).downloaded);
    expect(progress).toHaveLength(13);
    expect(progress.at(-1)).toBe(24 * 1024 * 1024);
  });

  it('a pairing turns active five seconds after it starts', async () => {
    const { demo, pending } = make();
    const { id } = (await call(demo, 'companion_start_pairing')) as { id: string };
    expect(id).toMatch(/^[0-9a-f]{32}$/);
    expect(pending.at(-1)!.ms).toBe(5000);
    pending.at(-1)!.fn();
    const status = (await call(demo, 'companion_status')) as { pairings: { id: string; state: string; deviceName: string }[] };
    expect(status.pairings.find((p) => p.id === id)).toMatchObject({ state: 'active', deviceName: 'Pixel 9', claimCode: '482 913' });
  });

  it('the nudge switch makes a pending nudge that tracking withdraws and turns into a timer', async () => {
    const { demo, events, w } = make('nudge=forgotToStart&timers=0');
    const nudge = w.nudge!;
    expect(nudge).toMatchObject({ kind: 'forgotToStart', dominantAppName: 'Visual Studio Code', dismissAfterSeconds: 15 });
    await call(demo, 'nudge_act', nudge.id, 'track');
    expect(events.find((e) => e.event === 'nudge://hide')!.payload).toEqual({ nudgeId: nudge.id });
    expect(running(w)).toHaveLength(1);
    expect(running(w)[0]!.start).toBe(NOW - 23 * MIN);
  });
});

describe('running entry edits', () => {
  it.each([
    // new start of the first running timer (on the first project), expected outcome
    [new Date(2026, 6, 8, 13, 0), null],
    [new Date(2026, 6, 8, 16, 0), 'The start is in the future.'],
    [new Date(2026, 6, 8, 9, 30), 'The start overlaps a finished entry of this project.'],
  ])('a start of %s', async (start, error) => {
    const { demo, w } = make('lang=en');
    const e = running(w)[0]!;
    w.entries.push({ ...w.entries[0]!, id: 'F1', projectId: e.projectId, clientId: e.clientId, start: new Date(2026, 6, 8, 9).getTime(), end: new Date(2026, 6, 8, 10).getTime(), durationMinutes: 60 });
    const answer = call(demo, 'update_running_entry', e.id, { description: ' Polish ', projectId: null, startTime: start.toISOString() });
    if (error) await expect(answer).rejects.toBe(error);
    else {
      await answer;
      expect(e).toMatchObject({ start: start.getTime(), description: 'Polish', lastHeartbeat: NOW });
    }
  });
});

describe('onboarding and catalogue texts', () => {
  it('setup with an existing client name reuses that client', async () => {
    const { demo, w } = make();
    const before = w.clients.length;
    expect(await call(demo, 'onboarding_complete_setup', { clientName: ' acme gmbh ', projectName: 'Neu', hourlyRateText: '' })).toEqual({ ok: true, entryId: null, error: null });
    expect(w.clients).toHaveLength(before);
    expect(projectOfId(w, w.panel.firstPlayProjectId)?.clientId).toBe(C1);
  });

  it('a new setup client takes the rate with a decimal comma', async () => {
    const { demo, w } = make('onboarding=1');
    await call(demo, 'onboarding_complete_setup', { clientName: 'Kunde Neu', projectName: 'Start', hourlyRateText: '82,5' });
    expect(w.clients.find((c) => c.name === 'Kunde Neu')).toMatchObject({ hourlyRate: 82.5, color: '#A6A8C4', currencyCode: null });
    expect(w.runtime).toMatchObject({ onboardingCompleted: true, phase: 'quickTrack' });
    expect(w.settings.activityCaptureEnabled).toBe(true);
    expect((w.settings.idle as { detectionEnabled: boolean }).detectionEnabled).toBe(true);
  });

  it.each(['de', 'en'] as const)('catalogue refusals follow the page language (%s)', async (language) => {
    setLanguage(language);
    const { demo } = make();
    await expect(call(demo, 'download_update')).rejects.toBe(uiText('settings.general.updates.notice.noUpdate'));
    expect(uiText('settings.general.updates.notice.noUpdate')).not.toBe('settings.general.updates.notice.noUpdate');
    setLanguage('en');
  });
});

function projectOfId(w: ReturnType<typeof make>['w'], id: string | null) {
  return w.projects.find((p) => p.id === id);
}

describe('switches for page tests', () => {
  it('fail=… makes the named commands fail as the native side would; others answer', async () => {
    const { demo } = make('fail=list_entries,get_report&lang=en');
    await expect(call(demo, 'list_entries', 'thisMonth')).rejects.toBe('The database is locked.');
    await expect(call(demo, 'get_report', { period: 'thisMonth' })).rejects.toBe('The database is locked.');
    await expect(call(demo, 'get_catalog')).resolves.toBeTruthy();
  });

  it('bulk and bulkClients add finished entries on past days and clients with one project each', async () => {
    const plain = make();
    const { w } = make('bulk=200&bulkClients=30');
    expect(w.entries.length - plain.w.entries.length).toBe(200);
    const added = w.entries.filter((e) => e.id.startsWith('BULK-'));
    expect(added.every((e) => !e.isRunning && e.end !== null && e.start < new Date(NOW).setHours(0, 0, 0, 0))).toBe(true);
    expect(w.clients.length - plain.w.clients.length).toBe(30);
    expect(w.projects.filter((p) => p.id.startsWith('PB')).length).toBe(30);
  });
});

describe('answers in the native side\'s shapes', () => {
  const keysOf = (value: unknown) => Object.keys(value as object);
  it.each([
    ['list_webhooks', [], ['id', 'name', 'url', 'events', 'isActive', 'retryAttempts', 'timeoutMs', 'hasSecret', 'createdAt', 'updatedAt', 'lastDelivery']],
    ['suite_commands', [], ['id', 'actionId', 'app', 'title', 'client', 'paramsJson', 'asks', 'running', 'startsInBackground']],
    // A hit without actions leaves the key out, as the native side writes it.
    ['suite_search', [''], ['kind', 'app', 'urn', 'title', 'facts', 'deepLink'], ['actions']],
    ['resolve_sentence', ['two hours yesterday'], ['id', 'app', 'actionId', 'title', 'facts', 'params', 'adjustInApp']],
    ['list_saved_filters', [], ['id', 'name', 'chip', 'query', 'clientId', 'period']],
  ] as [CommandName, unknown[], string[], string[]?][])('%s answers records with exactly their keys', async (name, values, keys, mayLack = []) => {
    const { demo } = make();
    const answer = (await call(demo, name, ...values)) as unknown[];
    expect(answer.length).toBeGreaterThan(0);
    for (const record of answer) {
      const present = keysOf(record);
      expect(present.filter((k) => !mayLack.includes(k)).sort()).toEqual([...keys].sort());
      expect(present.every((k) => keys.includes(k) || mayLack.includes(k))).toBe(true);
    }
  });

  it.each([[''], ['intent=none']])('the intent availability with %j has exactly the keys the native side writes', async (query) => {
    const { demo } = make(query);
    expect(Object.keys((await call(demo, 'suite_intent_availability')) as object)).toEqual(['state', 'host', 'settings']);
  });

  it.each([
    ['', 'Add time entry', ['Project', 'Day', 'Duration', 'Start', 'Description']],
    ['lang=de', 'Zeit nachtragen', ['Projekt', 'Tag', 'Dauer', 'Beginn', 'Beschreibung']],
  ])('a sentence proposal with %j is titled and labelled in the UI language', async (query, title, labels) => {
    const { demo } = make(query);
    const [proposal] = (await call(demo, 'resolve_sentence', 'two hours yesterday')) as { title: string; facts: { label: string }[] }[];
    expect(proposal!.title).toBe(title);
    expect(proposal!.facts.map((f) => f.label)).toEqual(labels);
  });

  it('a sentence proposal\'s facts carry their choice, null when there is none', async () => {
    const { demo } = make();
    const [proposal] = (await call(demo, 'resolve_sentence', 'two hours yesterday')) as { facts: object[] }[];
    for (const fact of proposal!.facts) expect(fact).toMatchObject({ choice: null });
  });

  it('pairing times are whole Unix seconds', async () => {
    const { demo, pending } = make();
    const offer = (await call(demo, 'companion_start_pairing')) as { id: string; expiresAt: number };
    expect(offer.expiresAt).toBe(Math.floor(NOW / 1000) + 600);
    pending.at(-1)!.fn();
    const { pairings } = (await call(demo, 'companion_status')) as { pairings: Record<string, unknown>[] };
    const made = pairings.find((p) => p.id === offer.id)!;
    expect(made).toMatchObject({ createdAt: Math.floor(NOW / 1000), expiresAt: offer.expiresAt, claimedAt: Math.floor(NOW / 1000) });
    for (const p of pairings) for (const key of ['createdAt', 'expiresAt', 'lastSeenAt']) expect(Number.isInteger(p[key])).toBe(true);
  });

  it('a saved webhook keeps only the keys of a webhook, its activity as isActive', async () => {
    const { demo } = make();
    await call(demo, 'save_webhook', { name: 'n8n', url: 'https://hooks.example.com/y', events: ['client_created', 'nope'], isActive: false, secret: 's', retryAttempts: 2, timeoutMs: 5000 });
    const [hook] = (await call(demo, 'list_webhooks')) as Record<string, unknown>[];
    expect(hook).toMatchObject({ name: 'n8n', events: ['client_created'], isActive: false, hasSecret: true, retryAttempts: 2, timeoutMs: 5000 });
    expect(hook).not.toHaveProperty('secret');
  });

  it('a report echoes its query with every key, the absent ones null', async () => {
    const { demo } = make();
    const report = (await call(demo, 'get_report', { period: 'lastMonth', clientId: 'C1' })) as { query: unknown };
    expect(report.query).toEqual({ period: 'lastMonth', customStart: null, customEnd: null, compareStart: null, compareEnd: null, granularity: null, clientId: 'C1' });
  });

  it('a saved filter without a known period keeps all time', async () => {
    const { demo } = make();
    const saved = await call(demo, 'save_filter', { name: 'Neu', chip: 'open', query: '', period: 'someday' });
    expect(saved).toMatchObject({ name: 'Neu', chip: 'open', period: 'allTime' });
  });
});

describe('settings changes as the native side applies them', () => {
  it('a section sent in part takes the defaults for the keys it leaves out', async () => {
    const { demo, w } = make();
    w.settings.reminder = { enabled: false, afterHours: 8 };
    await call(demo, 'update_settings', { reminder: { enabled: true } });
    expect(w.settings.reminder).toEqual({ enabled: true, afterHours: 4 });
  });

  it('the backup schedule keeps the folder', async () => {
    const { demo, w } = make('errors=1');
    await call(demo, 'update_settings', { backupSchedule: { autoEnabled: false, intervalDays: 3, rotationCount: 2 } });
    expect(w.settings.backup).toEqual({ autoEnabled: false, intervalDays: 3, rotationCount: 2, folder: '/Volumes/Sicherung/Tavo' });
  });

  it('entries without rounding of their own follow the billing defaults', async () => {
    const { demo, w } = make();
    await call(demo, 'update_settings', { billing: { defaultCurrencyCode: 'CHF', defaultRoundingIncrementMinutes: 15, defaultRoundingMode: 'up' } });
    const plain = w.entries.find((e) => !e.projectId)!;
    expect(roundingOf(w, plain)).toEqual({ incrementMinutes: 15, mode: 'up' });
  });
});
