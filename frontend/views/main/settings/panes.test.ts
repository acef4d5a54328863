import { describe, expect, it } from 'vitest';
import type { HotkeyState } from '../../../bridge/types';
import { CompanionAvailability } from './companion.svelte';
import { SettingsSaver } from './settingsSaver.svelte';
import {
  WINDOW_SHORTCUTS,
  capsText,
  diagnosticsLine,
  hotkeyTone,
  keyCaps,
  languageChoice,
  languagePatch,
  nestedPatch,
  portalManaged,
  settingsTarget,
  shownAccelerator,
  withCurrent,
  hourLabel,
} from './settingsModel';

const text = (name: string) => `<${name}>`;
const hotkey = (over: Partial<HotkeyState> = {}): HotkeyState => ({
  accelerator: 'Ctrl+Alt+T', defaultAccelerator: 'Ctrl+Alt+T', status: 'active', message: null, trigger: null, configurable: true, ...over,
});

describe('key caps of an accelerator', () => {
  const cases: Array<[string, string, string[], string]> = [
    ['Ctrl+Alt+Super+T', 'linux', ['<ctrl>', '<alt>', '<super>', 'T'], '<ctrl>+<alt>+<super>+T'],
    ['Ctrl+Alt+Super+T', 'windows', ['<ctrl>', '<alt>', '<superWindows>', 'T'], '<ctrl>+<alt>+<superWindows>+T'],
    ['Ctrl+Alt+Shift+Super+T', 'macos', ['⌃', '⌥', '⇧', '⌘', 'T'], '⌃⌥⇧⌘T'],
    ['control + option + umschalt + logo + k', 'linux', ['<ctrl>', '<alt>', '<shift>', '<super>', 'K'], '<ctrl>+<alt>+<shift>+<super>+K'],
    ['CmdOrCtrl+Strg+Win+Meta+Command', 'linux', ['<ctrl>', '<ctrl>', '<super>', '<super>', '<super>'], '<ctrl>+<ctrl>+<super>+<super>+<super>'],
    ['Ctrl++Space', 'linux', ['<ctrl>', '<space>'], '<ctrl>+<space>'],
    ['Alt+PageUp+PageDown+Escape+Home+End+Insert+Delete+Backspace+Tab+Enter', 'linux',
      ['<alt>', '<pageUp>', '<pageDown>', '<escape>', '<home>', '<end>', '<insert>', '<delete>', '<backspace>', '<tab>', '<enter>'], ''],
    ['Ctrl+Up+Down+Left+Right', 'linux', ['<ctrl>', '↑', '↓', '←', '→'], '<ctrl>+↑+↓+←+→'],
    ['Ctrl+Minus+Equal+BracketLeft+BracketRight+Backslash+Semicolon+Quote+Backquote+Comma+Period+Slash', 'linux',
      ['<ctrl>', '-', '=', '[', ']', '\\', ';', "'", '`', ',', '.', '/'], ''],
    ['Ctrl+Num7', 'linux', ['<ctrl>', 'Num 7'], '<ctrl>+Num 7'],
    ['Ctrl+F12', 'linux', ['<ctrl>', 'F12'], '<ctrl>+F12'],
    ['', 'linux', [], ''],
  ];
  for (const [accelerator, os, caps, joined] of cases) {
    it(`${accelerator || '(empty)'} on ${os}`, () => {
      expect(keyCaps(accelerator, os, text)).toEqual(caps);
      if (joined) expect(capsText(caps, os)).toBe(joined);
    });
  }
});

describe('the shown accelerator and the portal', () => {
  const cases: Array<[Partial<HotkeyState>, string]> = [
    [{ status: 'active', accelerator: 'Ctrl+Super+T' }, 'Ctrl+Super+T'],
    [{ status: 'disabled', accelerator: '' }, ''],
    [{ status: 'activePortal', trigger: 'CTRL+ALT+T, LOGO+P' }, 'Ctrl+Alt+T'],
    [{ status: 'activePortal', trigger: '<Control><Alt>t' }, 'Ctrl+Alt+T'],
    [{ status: 'activePortal', trigger: null }, ''],
  ];
  for (const [over, shown] of cases) {
    it(`${over.status} ${over.trigger ?? over.accelerator ?? ''} shows "${shown}"`, () => {
      expect(shownAccelerator(hotkey(over))).toBe(shown);
    });
  }

  it('the desktop manages the combination when no trigger holds the accelerator', () => {
    expect(portalManaged(hotkey({ status: 'activePortal', trigger: 'ctrl+alt+t' }))).toBe(false);
    expect(portalManaged(hotkey({ status: 'activePortal', trigger: 'LOGO+P, <Control><Alt>T' }))).toBe(false);
    expect(portalManaged(hotkey({ status: 'activePortal', trigger: 'CTRL+SHIFT+T' }))).toBe(true);
    expect(portalManaged(hotkey({ status: 'activePortal', trigger: null }))).toBe(true);
  });

  it.each([
    ['active', 'ok'],
    ['activePortal', 'ok'],
    ['rejected', 'warn'],
    ['disabled', 'muted'],
    ['unavailable', 'muted'],
  ])('status %s has the %s tone', (status, tone) => expect(hotkeyTone(status)).toBe(tone));
});

describe('patches and options', () => {
  it('a nested member is sent whole, as a plain copy', () => {
    const nudge = { enabled: false, thresholdMinutes: 10, workdays: [2, 3] };
    const patch = nestedPatch('nudge', nudge, { enabled: true });
    expect(patch).toEqual({ nudge: { enabled: true, thresholdMinutes: 10, workdays: [2, 3] } });
    (patch.nudge as { workdays: number[] }).workdays.push(4);
    expect(nudge.workdays).toEqual([2, 3]);
    expect(nestedPatch('idle', null, { detectionEnabled: true })).toEqual({ idle: { detectionEnabled: true } });
  });

  it.each([
    [null, 'system'],
    ['de', 'de'],
    ['en', 'en'],
    ['fr', 'system'],
  ])('language %s shows as %s', (language, choice) => expect(languageChoice(language)).toBe(choice));

  it('"System language" is sent as the empty text', () => {
    expect(languagePatch('system')).toEqual({ language: '' });
    expect(languagePatch('de')).toEqual({ language: 'de' });
  });

  it.each([
    [[5, 10, 15, 20, 30], 45, [5, 10, 15, 20, 30, 45]],
    [[5, 10, 15, 20, 30], 12, [5, 10, 12, 15, 20, 30]],
    [[5, 10, 15, 20, 30], 10, [5, 10, 15, 20, 30]],
    [[2, 4, 6, 8], undefined, [2, 4, 6, 8]],
  ])('options %j with the stored %s', (options, current, list) => expect(withCurrent(options, current)).toEqual(list));

  it('hours show as two digits and ":00"', () => {
    expect([0, 9, 17].map(hourLabel)).toEqual(['00:00', '09:00', '17:00']);
  });

  it('lists only the main window shortcuts that something handles', () => {
    expect(WINDOW_SHORTCUTS.map((s) => s.key.split('.').pop())).toEqual(['search', 'new', 'pages', 'settings', 'stop', 'sidebar']);
  });
});

describe('diagnostics line', () => {
  it.each([
    ['linux', 'x11', 'Tavo 1.2.3 (b7) · Linux (X11)'],
    ['linux', 'wayland', 'Tavo 1.2.3 (b7) · Linux (Wayland)'],
    ['windows', 'windows', 'Tavo 1.2.3 (b7) · Windows'],
    ['macos', 'macos', 'Tavo 1.2.3 (b7) · macOS'],
    ['freebsd', 'tty', 'Tavo 1.2.3 (b7) · freebsd'],
  ])('%s %s', (os, session, line) => expect(diagnosticsLine('1.2.3', 'b7', os, session)).toBe(line));
});

describe('the pane a navigation opens', () => {
  const shown = new Set(['general', 'tray', 'companion', 'backup', 'agents']);
  it.each([
    ['tray', true, 'tray'],
    ['data', true, 'backup'],
    ['agenttools', true, 'agents'],
    ['nowhere', true, 'general'],
    [null, true, 'general'],
    ['companion', null, null],
    ['companion', true, 'companion'],
    ['about', true, 'general'],
  ])('%s (companion %s) opens %s', (requested, on, pane) => expect(settingsTarget(requested, on, shown)).toBe(pane));
});

describe('settings save status', () => {
  function saver(answers: Array<'ok' | 'fail'>) {
    const failures: unknown[] = [];
    const pending: Array<() => void> = [];
    const s = new SettingsSaver({
      update: () =>
        new Promise((resolve, reject) => {
          const answer = answers.shift();
          pending.push(() => (answer === 'fail' ? reject('disk full') : resolve(null)));
        }),
      fail: (e) => failures.push(e),
    });
    return { s, failures, settle: () => pending.shift()?.() };
  }

  it('saving while a save runs, error after a failure until the next success', async () => {
    const { s, failures, settle } = saver(['fail', 'ok']);
    expect(s.status).toBe('saved');
    const first = s.save({ launchAtLogin: true });
    expect(s.status).toBe('saving');
    settle();
    expect(await first).toBe(false);
    expect(s.status).toBe('error');
    expect(failures).toEqual(['disk full']);
    const second = s.save({ launchAtLogin: true });
    expect(s.status).toBe('saving');
    settle();
    expect(await second).toBe(true);
    expect(s.status).toBe('saved');
  });

  it('selecting a pane clears the error', async () => {
    const { s, settle } = saver(['fail']);
    const done = s.save({});
    settle();
    await done;
    expect(s.status).toBe('error');
    s.clearError();
    expect(s.status).toBe('saved');
  });
});

describe('companion availability', () => {
  it('only the answer to the newest request counts; a failure counts as off', async () => {
    const answers: Array<(v: unknown) => void> = [];
    const fails: Array<(e: unknown) => void> = [];
    const c = new CompanionAvailability(() => new Promise((resolve, reject) => { answers.push(resolve as (v: unknown) => void); fails.push(reject); }));
    expect(c.on).toBe(null);
    const older = c.refresh();
    const newer = c.refresh();
    answers[1]!({ enabled: false });
    await newer;
    answers[0]!({ enabled: true });
    await older;
    expect(c.on).toBe(false);
    expect(c.answered).toBe(2);
    const third = c.refresh();
    fails[2]!('gone');
    await third;
    expect(c.on).toBe(false);
    const fourth = c.refresh();
    answers[3]!({ enabled: true });
    await fourth;
    expect(c.on).toBe(true);
  });
});
