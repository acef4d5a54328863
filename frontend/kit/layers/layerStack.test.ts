import { describe, expect, it, vi } from 'vitest';
import { LayerStack, SHEET_ON_DIALOG, SHEET_ON_SHEET, type KeyLike, type KeySource, type LayerKind } from './layerStack.svelte';
import { initialFocus, returnsFocus, trapTarget } from './focus';

class FakeWindow implements KeySource {
  handlers = new Set<(ev: KeyLike) => void>();
  addEventListener(_t: 'keydown', fn: (ev: KeyLike) => void) {
    this.handlers.add(fn);
  }
  removeEventListener(_t: 'keydown', fn: (ev: KeyLike) => void) {
    this.handlers.delete(fn);
  }
  press(key: string, mods: Partial<KeyLike> = {}) {
    const ev = {
      key,
      ctrlKey: false,
      metaKey: false,
      altKey: false,
      shiftKey: false,
      taken: false,
      preventDefault() {
        this.taken = true;
      },
      stopPropagation() {},
      ...mods,
    };
    for (const h of this.handlers) h(ev);
    return ev.taken;
  }
}

function setup() {
  const win = new FakeWindow();
  const stack = new LayerStack(win);
  const open = (kind: LayerKind, extra: { dirty?: boolean; primary?: () => void } = {}) => {
    const escape = vi.fn();
    const id = stack.push({
      kind,
      onEscape: () => {
        escape();
        if (kind === 'popover' || !extra.dirty) stack.remove(id);
      },
      onPrimary: extra.primary,
      isDirty: () => extra.dirty ?? false,
    });
    return { id, escape };
  };
  return { win, stack, open };
}

describe('layer stack: pushing', () => {
  const refused: { below: LayerKind[]; error: string }[] = [
    { below: ['sheet'], error: SHEET_ON_SHEET },
    { below: ['dialog'], error: SHEET_ON_DIALOG },
    { below: ['sheet', 'popover'], error: SHEET_ON_SHEET },
    { below: ['sheet', 'dialog'], error: SHEET_ON_DIALOG },
  ];
  for (const c of refused) {
    it(`a sheet on ${c.below.join(' + ')} is refused`, () => {
      const { stack, open } = setup();
      for (const k of c.below) open(k);
      expect(() => open('sheet')).toThrow(c.error);
    });
  }

  it('a dialog may open on a sheet and a popover anywhere', () => {
    const { stack, open } = setup();
    open('sheet');
    open('popover');
    open('dialog');
    open('popover');
    expect(stack.layers.map((l) => l.kind)).toEqual(['sheet', 'dialog', 'popover']);
  });

  it('a modal layer first closes the popovers on top, topmost first', () => {
    const { stack } = setup();
    const order: string[] = [];
    stack.push({ kind: 'popover', onEscape: () => order.push('lower') });
    const upper = stack.push({ kind: 'popover', onEscape: () => order.push('upper') });
    stack.push({ kind: 'dialog', onEscape: () => {} });
    expect(order).toEqual(['upper', 'lower']);
    expect(stack.has(upper)).toBe(false);
    expect(stack.layers.map((l) => l.kind)).toEqual(['dialog']);
  });

  it('derived counts follow the layers', () => {
    const { stack, open } = setup();
    expect([stack.anyOpen, stack.anyModal, stack.unsavedProtection]).toEqual([false, false, false]);
    const p = open('popover');
    expect([stack.anyOpen, stack.anyModal, stack.unsavedProtection]).toEqual([true, false, false]);
    stack.remove(p.id);
    open('sheet', { dirty: true });
    expect([stack.anyOpen, stack.anyModal, stack.unsavedProtection]).toEqual([true, true, true]);
  });

  it('a clean sheet gives no unsaved protection, a dialog always does', () => {
    const { stack, open } = setup();
    open('sheet');
    expect(stack.unsavedProtection).toBe(false);
    open('dialog');
    expect(stack.unsavedProtection).toBe(true);
  });
});

describe('layer stack: keys', () => {
  it('listens only while a layer is open', () => {
    const { win, open, stack } = setup();
    expect(win.handlers.size).toBe(0);
    const a = open('popover');
    expect(win.handlers.size).toBe(1);
    stack.remove(a.id);
    expect(win.handlers.size).toBe(0);
  });

  it('Escape with a popover above a sheet closes only the popover', () => {
    const { win, stack, open } = setup();
    const sheet = open('sheet');
    const pop = open('popover');
    expect(win.press('Escape')).toBe(true);
    expect(pop.escape).toHaveBeenCalledOnce();
    expect(sheet.escape).not.toHaveBeenCalled();
    expect(stack.layers.map((l) => l.kind)).toEqual(['sheet']);
  });

  it('Escape during text composition is left to the input method', () => {
    const { win, open } = setup();
    const sheet = open('sheet');
    expect(win.press('Escape', { isComposing: true })).toBe(false);
    expect(win.press('Escape', { keyCode: 229 })).toBe(false);
    expect(sheet.escape).not.toHaveBeenCalled();
  });

  const primaryCases: { name: string; mods: Partial<KeyLike>; kind: LayerKind; runs: boolean }[] = [
    { name: 'Ctrl+Enter on a dialog', mods: { ctrlKey: true }, kind: 'dialog', runs: true },
    { name: 'Cmd+Enter on a sheet', mods: { metaKey: true }, kind: 'sheet', runs: true },
    { name: 'Ctrl+Alt+Enter', mods: { ctrlKey: true, altKey: true }, kind: 'dialog', runs: false },
    { name: 'Ctrl+Shift+Enter', mods: { ctrlKey: true, shiftKey: true }, kind: 'dialog', runs: false },
    { name: 'plain Enter', mods: {}, kind: 'dialog', runs: false },
    { name: 'Ctrl+Enter on a popover', mods: { ctrlKey: true }, kind: 'popover', runs: false },
  ];
  for (const c of primaryCases) {
    it(`${c.name} ${c.runs ? 'runs' : 'does not run'} the primary handler`, () => {
      const { win, open } = setup();
      const primary = vi.fn();
      open(c.kind, { primary });
      expect(win.press('Enter', c.mods)).toBe(c.runs);
      expect(primary).toHaveBeenCalledTimes(c.runs ? 1 : 0);
    });
  }

  it('a modal without a primary handler lets Mod+Enter pass', () => {
    const { win, open } = setup();
    open('dialog');
    expect(win.press('Enter', { ctrlKey: true })).toBe(false);
  });

  it('Escape in a dirty sheet reaches its handler, which keeps the sheet', () => {
    const { win, stack, open } = setup();
    const sheet = open('sheet', { dirty: true });
    win.press('Escape');
    expect(sheet.escape).toHaveBeenCalledOnce();
    expect(stack.has(sheet.id)).toBe(true);
  });

  it('other keys pass through', () => {
    const { win, open } = setup();
    open('dialog');
    expect(win.press('a')).toBe(false);
    expect(win.press('ArrowDown')).toBe(false);
  });
});

describe('focus rules', () => {
  const list = ['a', 'b', 'c'];
  const trapCases: { current: string | null; shift: boolean; want: string | null }[] = [
    { current: 'a', shift: false, want: null },
    { current: 'c', shift: false, want: 'a' },
    { current: 'a', shift: true, want: 'c' },
    { current: 'b', shift: true, want: null },
    { current: null, shift: false, want: 'a' },
    { current: null, shift: true, want: 'c' },
    { current: 'outside', shift: false, want: 'a' },
  ];
  for (const c of trapCases) {
    it(`Tab${c.shift ? ' with Shift' : ''} from ${c.current} goes to ${c.want ?? 'the next element'}`, () => {
      expect(trapTarget(list, c.current, c.shift)).toBe(c.want);
    });
  }

  it('a layer without focusable elements takes focus itself', () => {
    expect(trapTarget([], null, false)).toBe('layer');
    expect(trapTarget([], null, true)).toBe('layer');
  });

  const openCases = [
    { name: 'given element wins', input: { given: 'g', autofocus: 'af', firstFocusable: 'f', layer: 'L', focusInside: true }, want: 'g' },
    { name: 'focus inside stays', input: { autofocus: 'af', firstFocusable: 'f', layer: 'L', focusInside: true }, want: null },
    { name: 'autofocus mark', input: { autofocus: 'af', firstFocusable: 'f', layer: 'L', focusInside: false }, want: 'af' },
    { name: 'first focusable', input: { firstFocusable: 'f', layer: 'L', focusInside: false }, want: 'f' },
    { name: 'the layer itself', input: { layer: 'L', focusInside: false }, want: 'L' },
  ];
  for (const c of openCases) {
    it(`focus on open: ${c.name}`, () => expect(initialFocus<string>(c.input)).toBe(c.want));
  }

  const returnCases = [
    { input: { openerInPage: true, focusLost: true, focusOnBody: false, focusInsideClosed: false }, want: true },
    { input: { openerInPage: true, focusLost: false, focusOnBody: true, focusInsideClosed: false }, want: true },
    { input: { openerInPage: true, focusLost: false, focusOnBody: false, focusInsideClosed: true }, want: true },
    { input: { openerInPage: true, focusLost: false, focusOnBody: false, focusInsideClosed: false }, want: false },
    { input: { openerInPage: false, focusLost: true, focusOnBody: true, focusInsideClosed: true }, want: false },
  ];
  returnCases.forEach((c, i) => {
    it(`focus return case ${i + 1}`, () => expect(returnsFocus(c.input)).toBe(c.want));
  });
});
