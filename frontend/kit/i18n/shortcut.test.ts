import { afterEach, describe, expect, it } from 'vitest';
import { parseShortcut, platformFrom, recordShortcut, shortcutCompact, shortcutSpoken, type KeyEventLike } from './shortcut';
import { setLanguage } from './locale.svelte';

afterEach(() => setLanguage('en'));

function key(code: string, key: string, mods: Partial<KeyEventLike> & { altGraph?: boolean } = {}): KeyEventLike {
  const { altGraph, ...rest } = mods;
  return {
    code, key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...rest,
    getModifierState: (name) => name === 'AltGraph' && Boolean(altGraph),
  };
}

describe('recording', () => {
  const cases: Array<[string, KeyEventLike, string | null]> = [
    ['Ctrl+Alt+T', key('KeyT', 't', { ctrlKey: true, altKey: true }), 'Ctrl+Alt+T'],
    ['a German layout\'s Ctrl+Alt+Q types "@"', key('KeyQ', '@', { ctrlKey: true, altKey: true }), null],
    ['AltGraph held', key('KeyE', '€', { ctrlKey: true, altKey: true, altGraph: true }), null],
    ['a non-Latin letter is no layout character', key('KeyT', 'е', { ctrlKey: true, altKey: true }), 'Ctrl+Alt+T'],
    ['with the system key the layout check is skipped', key('KeyQ', '@', { ctrlKey: true, altKey: true, metaKey: true }), 'Ctrl+Alt+Super+Q'],
    ['digit typing another character', key('Digit7', '{', { ctrlKey: true, altKey: true }), null],
    ['digit with Shift is allowed', key('Digit7', '/', { ctrlKey: true, altKey: true, shiftKey: true }), 'Ctrl+Alt+Shift+7'],
    ['a modifier alone', key('ControlLeft', 'Control', { ctrlKey: true }), null],
    ['no Ctrl, Alt or system key', key('KeyA', 'A', { shiftKey: true }), null],
    ['numpad digit', key('Numpad5', '5', { ctrlKey: true }), 'Ctrl+Num5'],
    ['function key', key('F12', 'F12', { altKey: true }), 'Alt+F12'],
    ['arrow', key('ArrowUp', 'ArrowUp', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+Up'],
    ['punctuation by code name', key('BracketLeft', '[', { ctrlKey: true }), 'Ctrl+BracketLeft'],
    ['unknown code', key('MediaPlay', 'MediaPlay', { ctrlKey: true }), null],
  ];
  it.each(cases)('%s', (_name, event, expected) => {
    expect(recordShortcut(event)).toBe(expected);
  });

  it('takes the system key from its own key-down', () => {
    expect(recordShortcut(key('KeyK', 'k'), true)).toBe('Super+K');
  });
});

describe('parsing typed text', () => {
  const cases: Array<[string, string | null]> = [
    ['ctrl+alt+t', 'Ctrl+Alt+T'],
    ['Strg + Umschalt + Entf', 'Ctrl+Shift+Delete'],
    ['shift+cmdorctrl+k', 'Ctrl+Shift+K'],
    ['Super+Bild ab', 'Super+PageDown'],
    ['alt+num+5', 'Alt+Num5'],
    ['alt+zahlenblock+x', null],
    ['ctrl+a+b', null],
    ['ctrl++', null],
    ['ctrl+,', 'Ctrl+Comma'],
    ['ctrl+esc', 'Ctrl+Escape'],
    ['ctrl+F5', 'Ctrl+F5'],
    ['ctrl+leertaste', 'Ctrl+Space'],
    ['ctrl', null],
  ];
  it.each(cases)('%j', (text, expected) => {
    expect(parseShortcut(text)).toBe(expected);
  });
});

describe('display', () => {
  it('platform from the browser report', () => {
    expect(platformFrom('MacIntel')).toBe('mac');
    expect(platformFrom('Win32')).toBe('windows');
    expect(platformFrom('Linux x86_64')).toBe('linux');
    expect(platformFrom('darwin')).toBe('mac');
  });

  const compact: Array<['de' | 'en', 'mac' | 'windows' | 'linux', string, string]> = [
    ['en', 'mac', 'mod+shift+k', '⌘⇧K'],
    ['en', 'linux', 'mod+shift+k', 'Ctrl+Shift+K'],
    ['de', 'linux', 'mod+shift+k', 'Strg+Umschalt+K'],
    ['de', 'windows', 'ctrl+delete', 'Strg+Entf'],
    ['en', 'linux', 'alt+up', 'Alt+↑'],
    ['en', 'mac', 'mod+enter', '⌘↵'],
    ['en', 'linux', 'mod+\\', 'Ctrl+\\'],
  ];
  it.each(compact)('compact %s %s %s', (lang, platform, shortcut, expected) => {
    setLanguage(lang);
    expect(shortcutCompact(shortcut, platform)).toBe(expected);
  });

  const spoken: Array<['de' | 'en', 'mac' | 'windows' | 'linux', string, string]> = [
    ['en', 'mac', 'mod+backspace', 'Command+Delete'],
    ['en', 'linux', 'ctrl+enter', 'Ctrl+Enter'],
    ['de', 'mac', 'alt+down', 'Wahl+Pfeil runter'],
    ['en', 'mac', 'ctrl+tab', 'Control+Tab'],
  ];
  it.each(spoken)('spoken %s %s %s', (lang, platform, shortcut, expected) => {
    setLanguage(lang);
    expect(shortcutSpoken(shortcut, platform)).toBe(expected);
  });
});
