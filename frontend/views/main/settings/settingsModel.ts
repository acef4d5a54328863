// The settings panes' rules that need no page: patches, option lists, key caps of the toggle
// shortcut, the shortcut status and the diagnostics line.
import { parseShortcut } from '../../../kit/i18n/shortcut';
import { DEFAULT_PANE, resolvePane } from './paneCatalogue';
import type { AppSettings, HotkeyState, SettingsPatch } from '../../../bridge/types';

export type Patch = SettingsPatch;
/** The members of the settings that are sections: a change sends the whole section. */
export type SectionKey = 'reminder' | 'idle' | 'nudge' | 'billing' | 'agents' | 'miniTimer' | 'updates';

/** A plain copy of the value, never a live (reactive) object. */
function plainCopy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

/** A patch of one member; nested members are sent whole: the current object with the changes. */
export function memberPatch<K extends keyof SettingsPatch>(key: K, value: SettingsPatch[K]): Patch {
  return { [key]: plainCopy(value) } as Patch;
}

export function nestedPatch<K extends SectionKey>(
  key: K,
  current: Partial<AppSettings[K]> | null | undefined,
  changes: Partial<AppSettings[K]>,
): Patch {
  const base = current && typeof current === 'object' && !Array.isArray(current) ? current : {};
  return { [key]: plainCopy({ ...base, ...changes }) } as Patch;
}

/** The language select: null (the system language) shows "system". */
export function languageChoice(language: unknown): 'system' | 'de' | 'en' {
  return language === 'de' || language === 'en' ? language : 'system';
}

/** "system" is sent as the empty text, the others as their code. */
export function languagePatch(choice: string): Patch {
  return { language: choice === 'system' ? '' : choice };
}

/** A fixed option list with the current value added in ascending order when it is missing. */
export function withCurrent(options: readonly number[], current: unknown): number[] {
  const list = [...options];
  if (typeof current === 'number' && Number.isFinite(current) && !list.includes(current)) {
    list.push(current);
    list.sort((a, b) => a - b);
  }
  return list;
}

export function hourLabel(hour: number): string {
  return `${String(hour).padStart(2, '0')}:00`;
}

export const hours = (from: number, to: number): number[] => Array.from({ length: to - from + 1 }, (_, i) => from + i);

export const NUDGE_THRESHOLDS = [5, 10, 15, 20, 30] as const;
export const REMINDER_HOURS = [2, 4, 6, 8] as const;
export const IDLE_MINUTES = [5, 10, 15, 30] as const;

export type Tone = 'ok' | 'warn' | 'muted';

export function hotkeyTone(status: string): Tone {
  if (status === 'active' || status === 'activePortal') return 'ok';
  return status === 'rejected' ? 'warn' : 'muted';
}

// Modifier spellings of accelerators as the shell and the desktops write them.
const MODIFIER_ALIASES: Readonly<Record<string, 'Ctrl' | 'Alt' | 'Shift' | 'Super'>> = {
  ctrl: 'Ctrl', control: 'Ctrl', commandorcontrol: 'Ctrl', cmdorctrl: 'Ctrl', strg: 'Ctrl',
  alt: 'Alt', option: 'Alt',
  shift: 'Shift', umschalt: 'Shift',
  super: 'Super', meta: 'Super', logo: 'Super', win: 'Super', cmd: 'Super', command: 'Super',
};

const NAMED_KEYS: Readonly<Record<string, string>> = {
  ctrl: 'ctrl', alt: 'alt', shift: 'shift', space: 'space', enter: 'enter', tab: 'tab',
  backspace: 'backspace', delete: 'delete', insert: 'insert', home: 'home', end: 'end',
  pageup: 'pageUp', pagedown: 'pageDown', escape: 'escape',
};

const ARROW_CAPS: Readonly<Record<string, string>> = { up: '↑', down: '↓', left: '←', right: '→' };

const CHARACTER_KEYS: Readonly<Record<string, string>> = {
  minus: '-', equal: '=', bracketleft: '[', bracketright: ']', backslash: '\\', semicolon: ';',
  quote: "'", backquote: '`', comma: ',', period: '.', slash: '/',
};

const MAC_MODIFIERS: Readonly<Record<string, string>> = { Ctrl: '⌃', Alt: '⌥', Shift: '⇧', Super: '⌘' };

/** The translations the caps need, given by the caller (the key's last part after `key.`). */
export type KeyText = (name: string) => string;

/** The key caps of an accelerator such as "Ctrl+Alt+Super+T" for one system. */
export function keyCaps(accelerator: string | null | undefined, os: string, text: KeyText): string[] {
  const parts = (accelerator ?? '').split('+').map((p) => p.trim()).filter((p) => p !== '');
  return parts.map((raw) => {
    const part = MODIFIER_ALIASES[raw.toLowerCase()] ?? raw;
    const lower = part.toLowerCase();
    if (os === 'macos' && MAC_MODIFIERS[part]) return MAC_MODIFIERS[part];
    if (part === 'Super') return text(os === 'windows' ? 'superWindows' : 'super');
    if (NAMED_KEYS[lower]) return text(NAMED_KEYS[lower]);
    if (ARROW_CAPS[lower]) return ARROW_CAPS[lower];
    if (CHARACTER_KEYS[lower]) return CHARACTER_KEYS[lower];
    const num = /^num(\d)$/i.exec(part);
    if (num) return `Num ${num[1]}`;
    if ([...part].length === 1) return part.toUpperCase();
    return part;
  });
}

/** The caps as one text: joined with "+", without separator on macOS. */
export function capsText(caps: readonly string[], os: string): string {
  return caps.join(os === 'macos' ? '' : '+');
}

// The desktop portal reports triggers as "CTRL+ALT+T" or "<Control><Alt>t", several of them
// separated by ", ".
function triggerAccelerator(trigger: string): string {
  const gtk = trigger.replace(/<(\w+)>/g, '$1+');
  return parseShortcut(gtk) ?? '';
}

/** The accelerator the shortcut field shows: for "activePortal" the system's first trigger. */
export function shownAccelerator(hotkey: HotkeyState | null | undefined): string {
  if (!hotkey) return '';
  if (hotkey.status === 'activePortal') {
    const first = (hotkey.trigger ?? '').split(', ')[0]?.trim() ?? '';
    return first ? triggerAccelerator(first) : '';
  }
  return hotkey.accelerator ?? '';
}

function normalised(accelerator: string): string {
  return (parseShortcut(accelerator) ?? accelerator).toLowerCase();
}

/** Whether the system binds a combination other than the accelerator Tavo asked for. */
export function portalManaged(hotkey: HotkeyState): boolean {
  const wanted = normalised(hotkey.accelerator ?? '');
  const triggers = (hotkey.trigger ?? '').split(', ').map((t) => t.trim()).filter((t) => t !== '');
  return !triggers.some((t) => normalised(triggerAccelerator(t) || t) === wanted);
}

const SYSTEM_NAMES: Readonly<Record<string, string>> = { macos: 'macOS', windows: 'Windows', linux: 'Linux' };
const SESSION_NAMES: Readonly<Record<string, string>> = { x11: 'X11', wayland: 'Wayland' };

/** "Tavo 0.19.2 (abc) · Linux (X11)". */
export function diagnosticsLine(version: string, build: string, os: string, session: string): string {
  const system = SYSTEM_NAMES[os] ?? os;
  const sessionName = SESSION_NAMES[session];
  return `Tavo ${version} (${build}) · ${system}${sessionName ? ` (${sessionName})` : ''}`;
}

/** The main window's shortcuts that work, with their key list ("mod" is Ctrl, ⌘ on macOS). */
export const WINDOW_SHORTCUTS: ReadonlyArray<{ key: string; keys: readonly string[] }> = [
  { key: 'settings.shortcuts.window.search', keys: ['mod', 'K'] },
  { key: 'settings.shortcuts.window.new', keys: ['mod', 'N'] },
  { key: 'settings.shortcuts.window.pages', keys: ['mod', '1–4'] },
  { key: 'settings.shortcuts.window.settings', keys: ['mod', ','] },
  { key: 'settings.shortcuts.window.stop', keys: ['mod', 'shift', 'S'] },
  { key: 'settings.shortcuts.window.sidebar', keys: ['mod', '\\'] },
];

/** The save status of the panes: counts saves in flight and remembers a failure. */
export type SaveState = 'saving' | 'error' | 'saved';

/** The pane a navigation opens: aliases resolved, unknown or hidden panes fall back to General;
 *  the companion pane waits (null) until its availability has been answered. */
export function settingsTarget(requested: string | null | undefined, companionOn: boolean | null, shown: ReadonlySet<string>): string | null {
  const pane = resolvePane(requested) ?? DEFAULT_PANE;
  if (pane === 'companion' && companionOn === null) return null;
  return shown.has(pane) ? pane : DEFAULT_PANE;
}
