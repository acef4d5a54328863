import { readdirSync, readFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COMMANDS, argumentsOf, camelName, commands, errorText, type CommandName } from './commands';
import { EVENTS, ownedSubscription, subscribe } from './events';
import { isNewer, liveEarnings, liveMinutes, minutesSince, nextTickDelay, roundedMinutes } from './live';
import { currentRoad, invoke, windowLabel, NO_SHELL_TEXT, type ShellApi } from './shell';
import { resolveTheme } from './theme';
import { viewFor } from './views';
import type { LiveTotal, RoundingRule } from './types';

describe('command table', () => {
  it('holds the 115 commands that the access table grants', () => {
    // The native side keeps one row per command in the file of its group.
    const folder = new URL('../../app/src/commands/', import.meta.url);
    const granted = new Set<string>();
    for (const file of readdirSync(folder).filter((f) => f.endsWith('.cpp'))) {
      const text = readFileSync(new URL(file, folder), 'utf8');
      for (const m of text.matchAll(/^\s*\{"([a-z][a-z_]+)",\s*(?:Executor::)?(?:sync|async_future|blocking|dispatcher)\b/gm)) granted.add(m[1]!);
    }
    expect(Object.keys(COMMANDS).length).toBe(115);
    expect([...granted].sort()).toEqual(Object.keys(COMMANDS).sort());
  });

  const keys: Array<[CommandName, unknown[], Record<string, unknown>]> = [
    ['get_snapshot', [], {}],
    ['open_main_window', [], { page: null, section: null }],
    ['open_main_window', ['kunden', 'client-1'], { page: 'kunden', section: 'client-1' }],
    ['delete_entry', ['e1'], { entryId: 'e1', unlockInvoiced: false }],
    ['list_webhook_deliveries', [null], { webhookId: null, limit: 50 }],
    ['panel_set_period', ['thisMonth'], { period: 'thisMonth', customStart: null, customEnd: null }],
    ['stop_timer_at', ['e1', '2026-01-01T10:00:00.000Z'], { entryId: 'e1', endTime: '2026-01-01T10:00:00.000Z' }],
    ['mini_timer_pointer', ['dragMove', 3, -2], { phase: 'dragMove', dx: 3, dy: -2 }],
    ['send_feedback', ['bug', 'm', null, null, true], { kind: 'bug', message: 'm', email: null, system: null, includeLogs: true }],
  ];
  it.each(keys)('%s %j', (command, values, expected) => {
    expect(argumentsOf(command, values)).toEqual(expected);
  });

  it('names methods in lower camel case', () => {
    expect(camelName('whats_new_media')).toBe('whatsNewMedia');
    expect(typeof commands.getSnapshot).toBe('function');
    expect(Object.keys(commands).length).toBe(115);
  });

  it('gives an error value as one text', () => {
    expect(errorText('x')).toBe('x');
    expect(errorText(new Error('boom'))).toBe('boom');
    expect(errorText({ a: 1 })).toBe('{"a":1}');
    expect(errorText(7)).toBe('7');
  });
});

describe('roads to the native side', () => {
  const g = globalThis as Record<string, unknown>;
  beforeEach(() => {
    g.window = {};
    g.location = { protocol: 'http:', search: '' };
  });
  afterEach(() => {
    delete g.window;
    delete g.location;
  });

  function fakeShell(): ShellApi & { invoked: Array<[string, unknown]>; deliver: (e: string, p: unknown) => void } {
    const listeners = new Map<string, (m: { event: string; payload: unknown }) => void>();
    const invoked: Array<[string, unknown]> = [];
    return {
      label: 'main',
      invoked,
      invoke: async (cmd, args) => {
        invoked.push([cmd, args]);
        return 'ok';
      },
      listen: async (event, fn) => {
        listeners.set(event, fn);
        return () => listeners.delete(event);
      },
      deliver: (event, payload) => listeners.get(event)?.({ event, payload }),
    };
  }

  it('uses the shell when its marker is present, with the argument object as built', async () => {
    const shell = fakeShell();
    (g.window as Record<string, unknown>).__tavoShell = shell;
    expect(currentRoad().kind).toBe('shell');
    expect(windowLabel()).toBe('main');
    await commands.stopTimer('e1');
    expect(shell.invoked).toEqual([['stop_timer', { entryId: 'e1' }]]);
  });

  it('hands every handler the payload itself, not the shell envelope', async () => {
    const shell = fakeShell();
    (g.window as Record<string, unknown>).__tavoShell = shell;
    const seen: unknown[] = [];
    await subscribe(EVENTS.snapshot, (p) => seen.push(p));
    shell.deliver(EVENTS.snapshot, { revision: 3 });
    expect(seen).toEqual([{ revision: 3 }]);
  });

  it('refuses on the asset origin without the marker, never loading demo data', async () => {
    g.location = { protocol: 'tavoapp:', search: '' };
    expect(currentRoad().kind).toBe('none');
    await expect(commands.getSnapshot()).rejects.toBe(NO_SHELL_TEXT);
  });

  it('outside the shell the label comes from the query, else panel', () => {
    expect(windowLabel()).toBe('panel');
    g.location = { protocol: 'http:', search: '?window=main' };
    expect(windowLabel()).toBe('main');
  });

  it('outside the shell unknown commands reject as the demo module says', async () => {
    await expect(invoke('no_such_command', {})).rejects.toBe('not implemented in mock: no_such_command');
  });

  it('removes an owned subscription also when its registration completes later', async () => {
    let release!: (fn: () => void) => void;
    const removed = vi.fn();
    const stop = ownedSubscription(new Promise((resolve) => (release = resolve)));
    stop();
    release(removed);
    await Promise.resolve();
    await Promise.resolve();
    expect(removed).toHaveBeenCalledOnce();
  });
});

describe('views and theme', () => {
  it.each([
    ['main', 'main'], ['mini', 'mini'], ['nudge', 'nudge'], ['panel', 'panel'], ['other', 'panel'], ['', 'panel'],
  ])('label %j shows %s', (label, view) => {
    expect(viewFor(label)).toBe(view);
  });

  it.each([
    ['light', false, 'light'], ['dark', true, 'dark'], ['system', true, 'light'], ['system', false, 'dark'], [undefined, true, 'light'],
  ] as const)('appearance %s with system light %s', (appearance, light, expected) => {
    expect(resolveTheme(appearance, light)).toBe(expected);
  });
});

describe('live values', () => {
  const now = Date.parse('2026-03-05T12:00:30Z');
  const ago = (minutes: number) => new Date(now - minutes * 60_000).toISOString();
  const part = (minutes: number, increment = 15, mode: RoundingRule['mode'] = 'up', billable = true) => ({
    entryId: 'e', startedAt: ago(minutes), billable, hourlyRate: 100, rounding: { incrementMinutes: increment, mode },
  });

  it('a running part of 16 minutes rounded up to 15 at 100 per hour adds 50; at 15 minutes 25', () => {
    const total = (p: ReturnType<typeof part>): LiveTotal => ({ baseMinutes: 10, baseEarnings: 5, currencyCode: 'EUR', running: [p] });
    expect(liveEarnings(total(part(16)), now)).toBe(55);
    expect(liveEarnings(total(part(15)), now)).toBe(30);
    expect(liveMinutes(total(part(16)), now)).toBe(26);
  });

  it('a start in the future adds 0 minutes', () => {
    expect(minutesSince(new Date(now + 120_000).toISOString(), now)).toBe(0);
  });

  const rounding: Array<[number, number, string | null, number]> = [
    [16, 15, 'up', 30], [16, 15, 'down', 15], [22, 15, 'nearest', 15], [23, 15, 'nearest', 30],
    [23, 15, null, 30], [7, 1, 'up', 7], [0, 15, 'up', 0], [-3, 15, 'up', 0], [7, 0, 'up', 7],
  ];
  it.each(rounding)('%d minutes by %d %s', (minutes, increment, mode, expected) => {
    expect(roundedMinutes(minutes, increment, mode)).toBe(expected);
  });

  it('a part that is not billable earns nothing', () => {
    expect(liveEarnings({ baseMinutes: 0, baseEarnings: 0, currencyCode: 'EUR', running: [part(60, 1, 'up', false)] }, now)).toBe(0);
  });

  it('keeps only newer revisions; an equal one replaces', () => {
    expect(isNewer(null, { revision: 1 })).toBe(true);
    expect(isNewer({ revision: 5 }, { revision: 4 })).toBe(false);
    expect(isNewer({ revision: 5 }, { revision: 5 })).toBe(true);
  });

  it('ticks 5 ms after each whole second', () => {
    expect(nextTickDelay(10_000)).toBe(1005);
    expect(nextTickDelay(10_995)).toBe(10);
  });
});
