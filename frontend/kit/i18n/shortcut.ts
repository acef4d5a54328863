// Keyboard shortcuts: recording from a key event, parsing typed text, and display.
import { kitText } from './locale.svelte';

export interface KeyEventLike {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  getModifierState?: (name: string) => boolean;
}

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta', 'AltGraph', 'OS', 'Super', 'Hyper']);
const MODIFIER_CODES = new Set(['MetaLeft', 'MetaRight', 'OSLeft', 'OSRight']);

const NAMED_CODES: Readonly<Record<string, string>> = {
  Space: 'Space', Enter: 'Enter', Tab: 'Tab',
  ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
  Home: 'Home', End: 'End', PageUp: 'PageUp', PageDown: 'PageDown',
  Insert: 'Insert', Delete: 'Delete', Backspace: 'Backspace',
};

// Punctuation codes with the character the key itself types on a US layout.
const PUNCTUATION: Readonly<Record<string, string>> = {
  Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\', Semicolon: ';',
  Quote: "'", Backquote: '`', Comma: ',', Period: '.', Slash: '/', IntlBackslash: '\\',
};

function mainKey(code: string): { key: string; kind: 'letter' | 'digit' | 'punctuation' | 'other' } | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return { key: m[1]!, kind: 'letter' };
  if ((m = /^Digit(\d)$/.exec(code))) return { key: m[1]!, kind: 'digit' };
  if ((m = /^Numpad(\d)$/.exec(code))) return { key: `Num${m[1]}`, kind: 'other' };
  if ((m = /^F([1-9]|1\d|2[0-4])$/.exec(code))) return { key: code, kind: 'other' };
  if (NAMED_CODES[code]) return { key: NAMED_CODES[code], kind: 'other' };
  if (PUNCTUATION[code] !== undefined) return { key: code, kind: 'punctuation' };
  return null;
}

export function isModifierOnly(event: KeyEventLike): boolean {
  return MODIFIER_KEYS.has(event.key) || MODIFIER_CODES.has(event.code);
}

function isSingleCharacter(text: string): boolean {
  return [...text].length === 1;
}

// Whether the layout uses this combination to type a character (Ctrl+Alt+Q gives "@" on a
// German layout), which a global shortcut must not take.
function typesCharacter(event: KeyEventLike, kind: string, superHeld: boolean): boolean {
  if (event.getModifierState?.('AltGraph')) return true;
  if (!(event.ctrlKey && event.altKey) || superHeld) return false;
  const typed = event.key;
  if (!isSingleCharacter(typed)) return false;
  if (/\p{L}/u.test(typed) && !/\p{Script=Latin}/u.test(typed)) return false;
  if (kind === 'letter') {
    const letter = event.code.slice(3);
    return typed !== letter && typed !== letter.toLowerCase();
  }
  if ((kind === 'digit' || kind === 'punctuation') && !event.shiftKey) {
    const own = kind === 'digit' ? event.code.slice(5) : PUNCTUATION[event.code];
    return typed !== own;
  }
  return false;
}

// "Ctrl+Alt+T", or null when the press is no shortcut. `superSeen` tells that the system key's
// own key-down was seen while the event does not report it.
export function recordShortcut(event: KeyEventLike, superSeen = false): string | null {
  if (isModifierOnly(event)) return null;
  const main = mainKey(event.code);
  if (!main) return null;
  const superHeld = event.metaKey || superSeen || Boolean(event.getModifierState?.('OS') || event.getModifierState?.('Super'));
  if (!event.ctrlKey && !event.altKey && !superHeld) return null;
  if (typesCharacter(event, main.kind, superHeld)) return null;
  const parts: string[] = [];
  if (event.ctrlKey) parts.push('Ctrl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  if (superHeld) parts.push('Super');
  parts.push(main.key);
  return parts.join('+');
}

// Escape with no modifier cancels a recording.
export function isRecordingCancel(event: KeyEventLike): boolean {
  return event.key === 'Escape' && !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey;
}

const MODIFIER_WORDS: Readonly<Record<string, 'Ctrl' | 'Alt' | 'Shift' | 'Super'>> = {
  ctrl: 'Ctrl', control: 'Ctrl', commandorcontrol: 'Ctrl', cmdorctrl: 'Ctrl', strg: 'Ctrl',
  alt: 'Alt', option: 'Alt',
  shift: 'Shift', umschalt: 'Shift',
  super: 'Super', meta: 'Super', logo: 'Super', win: 'Super', cmd: 'Super', command: 'Super',
};

const KEY_WORDS: Readonly<Record<string, string>> = {
  return: 'Enter', esc: 'Escape', pgup: 'PageUp', pgdown: 'PageDown', ins: 'Insert', del: 'Delete',
  ',': 'Comma', '.': 'Period', '-': 'Minus', '=': 'Equal', '/': 'Slash', ';': 'Semicolon',
  "'": 'Quote', '`': 'Backquote', '[': 'BracketLeft', ']': 'BracketRight', '\\': 'Backslash',
  eingabe: 'Enter', 'bild auf': 'PageUp', 'bild aufwärts': 'PageUp', 'bild ab': 'PageDown',
  'bild abwärts': 'PageDown', hoch: 'Up', herunter: 'Down', links: 'Left', rechts: 'Right',
  einfg: 'Insert', entf: 'Delete', pos1: 'Home', ende: 'End', leertaste: 'Space', rücktaste: 'Backspace',
};

const MODIFIER_ORDER = ['Ctrl', 'Alt', 'Shift', 'Super'] as const;

export function parseShortcut(text: string): string | null {
  const parts = text.split('+').map((p) => p.trim());
  if (parts.length === 0 || parts.some((p) => p === '')) return null;
  const modifiers = new Set<string>();
  const keys: string[] = [];
  let numpad = false;
  for (const part of parts) {
    const lower = part.toLowerCase();
    const modifier = MODIFIER_WORDS[lower];
    if (modifier) modifiers.add(modifier);
    else if (lower === 'num' || lower === 'zahlenblock') numpad = true;
    else if (KEY_WORDS[lower]) keys.push(KEY_WORDS[lower]);
    else if (isSingleCharacter(part)) keys.push(part.toUpperCase());
    else keys.push(part);
  }
  if (keys.length !== 1) return null;
  let key = keys[0]!;
  if (numpad) {
    if (!/^\d$/.test(key)) return null;
    key = `Num${key}`;
  }
  return [...MODIFIER_ORDER.filter((m) => modifiers.has(m)), key].join('+');
}

export type Platform = 'mac' | 'windows' | 'linux';

export function platformFrom(report: string): Platform {
  const r = report.toLowerCase();
  if (['mac', 'iphone', 'ipad', 'darwin'].some((w) => r.includes(w))) return 'mac';
  if (r.includes('win')) return 'windows';
  return 'linux';
}

export function currentPlatform(): Platform {
  if (typeof navigator === 'undefined') return 'linux';
  const data = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData;
  return platformFrom(data?.platform || navigator.platform || '');
}

const ARROWS: Readonly<Record<string, string>> = {
  up: '↑', down: '↓', left: '←', right: '→', arrowup: '↑', arrowdown: '↓', arrowleft: '←', arrowright: '→',
};
const SPOKEN_ARROWS: Readonly<Record<string, string>> = {
  up: 'kbd.up', down: 'kbd.down', left: 'kbd.left', right: 'kbd.right',
  arrowup: 'kbd.up', arrowdown: 'kbd.down', arrowleft: 'kbd.left', arrowright: 'kbd.right',
};

function plain(key: string): string {
  return isSingleCharacter(key) ? key.toUpperCase() : key;
}

function compactKey(key: string, platform: Platform): string {
  const k = key.toLowerCase();
  if (ARROWS[k]) return ARROWS[k];
  if (platform === 'mac') {
    const mac: Record<string, string> = {
      mod: '⌘', ctrl: '⌃', alt: '⌥', shift: '⇧', enter: '↵', esc: 'Esc', tab: '⇥',
      space: kitText('kbd.space'), backspace: '⌫', delete: '⌦',
    };
    return mac[k] ?? plain(key);
  }
  const other: Record<string, string> = {
    mod: kitText('kbd.ctrl'), ctrl: kitText('kbd.ctrl'), alt: 'Alt', shift: kitText('kbd.shift'),
    enter: '↵', esc: 'Esc', tab: 'Tab', space: kitText('kbd.space'),
    backspace: kitText('kbd.backspace'), delete: kitText('kbd.delete'),
  };
  return other[k] ?? plain(key);
}

function keysOf(shortcut: string | readonly string[]): string[] {
  return typeof shortcut === 'string' ? shortcut.split('+').filter((k) => k !== '') : [...shortcut];
}

// Key caps and hints: "⌘K" on the Mac, "Ctrl+K" elsewhere.
export function shortcutCompact(shortcut: string | readonly string[], platform: Platform = currentPlatform()): string {
  return keysOf(shortcut).map((k) => compactKey(k, platform)).join(platform === 'mac' ? '' : '+');
}

// Accessible labels.
export function shortcutSpoken(shortcut: string | readonly string[], platform: Platform = currentPlatform()): string {
  return keysOf(shortcut)
    .map((key) => {
      const k = key.toLowerCase();
      if (SPOKEN_ARROWS[k]) return kitText(SPOKEN_ARROWS[k]);
      if (platform === 'mac') {
        const mac: Record<string, string> = {
          mod: kitText('kbd.command'), ctrl: 'Control', alt: kitText('kbd.option'), shift: kitText('kbd.shift'),
          enter: kitText('kbd.enter'), tab: 'Tab', backspace: kitText('kbd.backspaceMac'), delete: kitText('kbd.deleteMac'),
        };
        if (mac[k]) return mac[k];
      } else if (k === 'enter') {
        return kitText('kbd.enter');
      }
      return compactKey(key, platform);
    })
    .join('+');
}
