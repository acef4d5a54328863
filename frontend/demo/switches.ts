// Scenario switches read once from the page address; a missing one gives its default.
import type { AppSettings, MiniTimerShellState, ShellState } from '../bridge/types';

export interface Switches {
  de: boolean;
  lang: string | null;
  locale: string;
  theme: AppSettings['appearance'];
  trayLabel: AppSettings['trayLabel'];
  mini: boolean;
  mode: 'window' | 'popover';
  onboarding: boolean;
  empty: boolean;
  timers: number;
  miniRows: number;
  errors: boolean;
  nudge: string | null;
  suite: string;
  intent: string | null;
  update: string | null;
  updates: string | null;
  updateFail: string | null;
  hotkey: string | null;
  os: ShellState['os'];
  session: ShellState['session'];
  composited: boolean | null;
  miniAvail: MiniTimerShellState['availability'];
  down: boolean;
  task: string | null;
  windowsPlatform: boolean;
  /** Commands that fail as the native side's would (comma-separated names). */
  fail: string[];
  /** Extra generated entries for long lists. */
  bulk: number;
  /** Extra generated clients (each with one project) for long lists. */
  bulkClients: number;
}

export interface BrowserInfo {
  language: string | null;
  userAgent: string;
  platform: string;
}

const OSES = ['windows', 'linux', 'macos', 'other'] as const;
const THEMES = ['system', 'light', 'dark'] as const;
const TRAY_LABELS = ['taskAndTime', 'timeOnly', 'off'] as const;
const MINI_AVAILABILITIES = ['available', 'needsLayerShell', 'unsupportedDesktop', 'noDisplay'] as const;

// The switch's value when it is one the native side can send, else the fallback.
function oneOf<T extends string>(value: string | null, options: readonly T[], fallback: T): T {
  return options.find((option) => option === value) ?? fallback;
}

export function readSwitches(params: URLSearchParams, browser: BrowserInfo): Switches {
  const get = (key: string) => params.get(key);
  const lang = get('lang');
  const de = (lang ?? browser.language ?? 'de').toLowerCase().startsWith('de');
  const timersRaw = Number.parseInt(get('timers') ?? '3', 10);
  const timers = Number.isFinite(timersRaw) ? Math.max(0, timersRaw) : 3;
  const windows = /windows/i.test(browser.userAgent);
  const os = oneOf(get('os'), OSES, windows ? 'windows' : 'linux');
  return {
    de,
    lang: lang === null ? null : de ? 'de' : 'en',
    locale: get('locale') ?? browser.language ?? 'de-DE',
    theme: oneOf(get('theme'), THEMES, 'system'),
    trayLabel: oneOf(get('trayLabel'), TRAY_LABELS, 'taskAndTime'),
    mini: get('mini') === '1',
    mode: get('mode') === 'window' ? 'window' : 'popover',
    onboarding: get('onboarding') === '1',
    empty: get('empty') === '1',
    timers: Math.min(3, timers),
    miniRows: timers,
    errors: get('errors') === '1',
    nudge: get('nudge'),
    suite: get('suite') ?? 'all',
    intent: get('intent'),
    update: get('update'),
    updates: get('updates'),
    updateFail: get('updateFail'),
    hotkey: get('hotkey'),
    os,
    session: get('session') === 'wayland' ? 'wayland' : 'x11',
    composited: get('composited') === '0' ? false : null,
    miniAvail: oneOf(get('miniAvail'), MINI_AVAILABILITIES, os === 'macos' ? 'noDisplay' : 'available'),
    down: get('down') === '1',
    task: get('task'),
    windowsPlatform: /win/i.test(browser.platform),
    fail: (get('fail') ?? '').split(',').map((c) => c.trim()).filter(Boolean),
    bulk: Math.max(0, Math.min(20_000, Number.parseInt(get('bulk') ?? '0', 10) || 0)),
    bulkClients: Math.max(0, Math.min(1000, Number.parseInt(get('bulkClients') ?? '0', 10) || 0)),
  };
}
