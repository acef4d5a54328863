import { afterEach, describe, expect, it } from 'vitest';
import de from '../../../locales/de.json';
import en from '../../../locales/en.json';
import { setLanguage } from '../../../kit/i18n';
import {
  SETTINGS_GROUPS,
  SETTINGS_SEARCH_INDEX,
  isPaneId,
  paneLabelKey,
  platformFacts,
  resolvePane,
  visibleGroups,
  visibleSearchEntries,
  type PlatformFacts,
} from './paneCatalogue';
import { CURRENCIES, ROUNDING_INCREMENTS, ROUNDING_MODES, roundingIncrementLabel, roundingModeLabel } from './billingOptions';

const facts = (over: Partial<PlatformFacts> = {}): PlatformFacts => ({ os: 'windows', miniTimerAvailability: 'available', canHideFromCapture: true, updateChannel: 'stable', ...over });
const entryIds = (f: PlatformFacts) => visibleSearchEntries(f).map((e) => e.id);
const TRAY_ENTRIES = ['panel-mode', 'tray-label', 'mini-timer', 'mini-timer-capture'];

describe('settings pane catalogue', () => {
  it('holds the groups and panes in order', () => {
    expect(SETTINGS_GROUPS.map((g) => [g.id, g.panes.map((p) => p.id)])).toEqual([
      ['app', ['general', 'shortcuts', 'tray']],
      ['tracking', ['tracking', 'agents']],
      ['connections', ['suite', 'companion', 'mcp', 'webhooks']],
      ['data', ['backup', 'reset']],
      ['help', ['help', 'about']],
    ]);
  });

  it('gives subtitles only to the nine panes that have one', () => {
    const withSubtitle = SETTINGS_GROUPS.flatMap((g) => g.panes.filter((p) => p.subtitleKey).map((p) => p.id));
    expect(withSubtitle).toEqual(['general', 'shortcuts', 'tray', 'tracking', 'agents', 'suite', 'webhooks', 'backup', 'reset']);
    expect(SETTINGS_GROUPS[1]!.panes[0]!.subtitleKey).toBe('settings.pane.tracking.text');
  });

  it('every key it names is in both application catalogues', () => {
    const keys = [
      ...SETTINGS_GROUPS.flatMap((g) => [g.labelKey, ...g.panes.flatMap((p) => [p.labelKey, ...(p.subtitleKey ? [p.subtitleKey] : [])])]),
      ...SETTINGS_SEARCH_INDEX.map((e) => e.labelKey),
    ];
    const missing = keys.filter((k) => !(k in de) || !(k in en));
    expect(missing).toEqual([]);
  });

  it('every search entry names a pane of the catalogue and ids are unique', () => {
    expect(SETTINGS_SEARCH_INDEX.filter((e) => !isPaneId(e.pane))).toEqual([]);
    expect(new Set(SETTINGS_SEARCH_INDEX.map((e) => e.id)).size).toBe(SETTINGS_SEARCH_INDEX.length);
    expect(SETTINGS_SEARCH_INDEX).toHaveLength(32);
  });

  const resolveCases: [string | null, string | null][] = [
    ['data', 'backup'],
    ['agenttools', 'agents'],
    ['webhooks', 'webhooks'],
    ['billing', null],
    ['', null],
    [null, null],
    ['toString', null],
    ['constructor', null],
  ];
  for (const [from, to] of resolveCases) it(`resolves ${JSON.stringify(from)} to ${to}`, () => expect(resolvePane(from)).toBe(to));

  it('a pane label is its key, or the id itself', () => {
    expect(paneLabelKey('about')).toBe('settings.pane.about');
    expect(paneLabelKey('nope')).toBe('nope');
  });
});

describe('platform rules', () => {
  it('on macOS the tray pane and its four search entries are absent; app keeps general and shortcuts', () => {
    const mac = facts({ os: 'macos' });
    expect(visibleGroups(mac)[0]!.panes.map((p) => p.id)).toEqual(['general', 'shortcuts']);
    expect(entryIds(mac).filter((id) => TRAY_ENTRIES.includes(id))).toEqual([]);
    expect(entryIds(mac)).toContain('auto-updates');
  });

  it('on Windows without a display for the mini timer, its entries go while panel-mode stays', () => {
    const ids = entryIds(facts({ miniTimerAvailability: 'noDisplay' }));
    expect(ids).toContain('panel-mode');
    expect(ids).not.toContain('mini-timer');
    expect(ids).not.toContain('mini-timer-capture');
    expect(ids).not.toContain('tray-label');
  });

  it('with update channel none on Windows both update entries are absent', () => {
    const ids = entryIds(facts({ updateChannel: 'none' }));
    expect(ids).not.toContain('auto-updates');
    expect(ids).not.toContain('check-updates');
  });

  const trayCases: { name: string; f: PlatformFacts; want: string[] }[] = [
    { name: 'Windows, all available', f: facts(), want: TRAY_ENTRIES },
    { name: 'Windows, no capture hiding', f: facts({ canHideFromCapture: false }), want: ['panel-mode', 'tray-label', 'mini-timer'] },
    { name: 'Linux, unsupported desktop', f: facts({ os: 'linux', miniTimerAvailability: 'unsupportedDesktop' }), want: ['panel-mode', 'tray-label'] },
    { name: 'Linux, other availability', f: facts({ os: 'linux', miniTimerAvailability: 'noCompositor' }), want: ['panel-mode', 'tray-label', 'mini-timer'] },
  ];
  for (const c of trayCases) it(`tray entries: ${c.name}`, () => expect(entryIds(c.f).filter((id) => TRAY_ENTRIES.includes(id))).toEqual(c.want));

  it('reads the facts from the shell state with defaults for missing fields', () => {
    expect(platformFacts({ os: 'linux', miniTimer: null, updateChannel: 'none' })).toEqual({ os: 'linux', miniTimerAvailability: 'noDisplay', canHideFromCapture: false, updateChannel: 'none' });
    expect(platformFacts(null).miniTimerAvailability).toBe('noDisplay');
  });
});

describe('billing option lists', () => {
  afterEach(() => setLanguage(null));

  it('lists increments, modes and currencies in order', () => {
    expect(ROUNDING_INCREMENTS).toEqual([0, 1, 5, 6, 10, 15, 30]);
    expect(ROUNDING_MODES).toEqual(['up', 'down', 'nearest']);
    expect(CURRENCIES).toEqual(['EUR', 'USD', 'GBP', 'CHF', 'SEK', 'NOK', 'DKK', 'PLN', 'CZK', 'CAD', 'AUD', 'JPY']);
  });

  const labelCases: { lang: 'de' | 'en'; increments: string[]; modes: string[] }[] = [
    { lang: 'en', increments: ['Inherit', 'None', '5 min', '15 min'], modes: ['Round up', 'Round down', 'Round to nearest', 'Round to nearest'] },
    { lang: 'de', increments: ['Übernehmen', 'Keine', '5 Min', '15 Min'], modes: ['Aufrunden', 'Abrunden', 'Kaufmännisch runden', 'Kaufmännisch runden'] },
  ];
  for (const c of labelCases) {
    it(`labels in ${c.lang}`, () => {
      setLanguage(c.lang);
      expect([0, 1, 5, 15].map(roundingIncrementLabel)).toEqual(c.increments);
      expect(['up', 'down', 'nearest', 'sideways'].map(roundingModeLabel)).toEqual(c.modes);
    });
  }
});
