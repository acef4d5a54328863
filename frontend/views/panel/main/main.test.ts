import { describe, expect, it } from 'vitest';
import type { AppSnapshot, Catalog, PanelClient, Suggestion } from '../../../bridge/types';
import { parallelMinutes } from '../../main/today/todayModel';
import {
  clientsFailed, elapsedText, monthLabel, periodArguments, readSections, shortcutHints, shortcutKey, sortedClients, suggestionRows, viewFlags,
} from './mainModel';
import { setLanguage } from '../../../kit/i18n/locale.svelte';

const sugg = (projectId: string, extra: Partial<Suggestion> = {}): Suggestion => ({
  projectId, projectName: `P ${projectId}`, clientId: 'c', clientName: 'C', clientColor: null, ...extra,
});

describe('panel main view', () => {
  it('lists a suggestion and chips without running or repeated projects, at most two', () => {
    const snapshot = {
      timers: [{ projectId: 'run' }],
      suggestion: sugg('run', { reason: { kind: 'app', appName: 'Code', appKey: null, iconDataUrl: null, untrackedMinutes: null } }),
      chips: [sugg('a'), sugg('a'), sugg('b'), sugg('c')],
    } as unknown as AppSnapshot;
    expect(suggestionRows(snapshot).map((r) => r.projectId)).toEqual(['a', 'b']);
    const withApp = { ...snapshot, timers: [] } as unknown as AppSnapshot;
    expect(suggestionRows(withApp).map((r) => [r.projectId, r.reason])).toEqual([['run', 'Code'], ['a', 'Recently used']]);
  });

  it('counts parallel time over overlapping blocks', () => {
    const at = (m: number) => new Date(Date.UTC(2026, 2, 5, 9, m)).toISOString();
    const block = (s: number, e: number) => ({ start: at(s), end: at(e), running: false });
    expect(parallelMinutes([block(0, 60), block(35, 90)], 0)).toBe(25);
    expect(parallelMinutes([block(0, 30), block(20, 60), block(50, 80)], 0)).toBe(20);
  });

  it('sends the current month as thisMonth and another as a custom range', () => {
    expect(periodArguments({ unit: 'month', year: 2026, index: 3 }, { y: 2026, m: 3 })).toEqual(['thisMonth', null, null]);
    expect(periodArguments({ unit: 'month', year: 2025, index: 2 }, { y: 2026, m: 3 })).toEqual(['custom', '2025-02-01', '2025-02-28']);
  });

  it('names the month, with the year only when it is another', () => {
    expect(monthLabel({ unit: 'month', year: 2026, index: 3 }, 2026, 'en-US')).toBe('March');
    expect(monthLabel({ unit: 'month', year: 2025, index: 12 }, 2026, 'de-DE')).toBe('Dezember 2025');
  });

  it('sorts clients by time, then by name ignoring case and accents, numbers as numbers', () => {
    const c = (name: string, m: number) => ({ name, m }) as unknown as PanelClient;
    const list = [c('b', 5), c('Ärzte', 0), c('Client 10', 0), c('client 9', 0), c('a', 5)];
    expect(sortedClients(list, (x) => (x as unknown as { m: number }).m).map((x) => x.name)).toEqual([
      'a', 'b', 'Ärzte', 'client 9', 'Client 10',
    ]);
  });

  it('reads the section memory leniently', () => {
    const all = { running: true, sugg: true, clients: true };
    expect(readSections(null)).toEqual(all);
    expect(readSections('{')).toEqual(all);
    expect(readSections('[false]')).toEqual(all);
    expect(readSections('{"sugg":false,"clients":"no"}')).toEqual({ ...all, sugg: false });
  });

  it('shows the clients as failed when the native side sends the error text', () => {
    const withError = (clientsError: string | null) => ({ panel: { clientsError } }) as unknown as AppSnapshot;
    expect(clientsFailed(withError('Could not load'))).toBe(true);
    expect(clientsFailed(withError(null))).toBe(false);
    expect(clientsFailed(null)).toBe(false);
  });

  it('derives what the view offers', () => {
    const catalog: Catalog = {
      clients: [{ id: 'k', name: 'K', color: null, currencyCode: null, hourlyRate: 0, isActive: true }],
      projects: [{ id: 'p', clientId: 'k', name: 'P', hourlyRate: 0, billableDefault: true, isActive: true }],
    };
    const empty = { panel: { clients: [] }, timers: [], recentProjectIds: [], timeline: { blocks: [] } } as unknown as AppSnapshot;
    expect(viewFlags(empty, { clients: [], projects: [] })).toEqual({ hasActivity: false, showClients: false, canStart: false, onlyProject: null });
    expect(viewFlags(empty, catalog)).toMatchObject({ showClients: true, canStart: true, onlyProject: 'p' });
    const internalRecent = { ...empty, recentProjectIds: ['TAVO-INTERNAL-GENERAL'] } as unknown as AppSnapshot;
    const withInternal = { ...catalog, projects: [...catalog.projects, { id: 'TAVO-INTERNAL-GENERAL', clientId: 'TAVO-INTERNAL', name: 'General', hourlyRate: 0, billableDefault: false, isActive: true }] };
    expect(viewFlags(internalRecent, withInternal).onlyProject).toBeNull();
  });

  it('shows elapsed time as H:MM:SS', () => {
    expect(elapsedText('2026-03-05T10:00:00Z', Date.parse('2026-03-05T11:02:03Z'))).toBe('1:02:03');
    expect(elapsedText('2026-03-05T12:00:00Z', Date.parse('2026-03-05T11:00:00Z'))).toBe('0:00:00');
  });

  it('takes Ctrl+N and Ctrl+K, not with Shift or Alt, Cmd on macOS', () => {
    const key = (k: string, mods: Partial<KeyboardEvent> = {}) => ({ key: k, code: '', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });
    expect(shortcutKey(key('k', { ctrlKey: true }), false)).toBe('k');
    expect(shortcutKey(key('K', { ctrlKey: true, shiftKey: true }), false)).toBeNull();
    expect(shortcutKey(key('n', { metaKey: true }), false)).toBeNull();
    expect(shortcutKey(key('n', { metaKey: true }), true)).toBe('n');
    expect(shortcutKey({ ...key('x', { ctrlKey: true }), code: 'KeyN' }, false)).toBe('n');
  });
});

describe('shortcut hints', () => {
  it('name the keys in the language in force when read, with the Command key on the Mac', () => {
    setLanguage('en');
    const english = shortcutHints(false);
    setLanguage('de');
    const german = shortcutHints(false);
    expect(german).not.toEqual(english);
    expect(shortcutHints(true)).toEqual({ n: '⌘N', k: '⌘K', comma: '⌘,' });
    setLanguage('en');
  });
});
