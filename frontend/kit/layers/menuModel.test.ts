import { describe, expect, it } from 'vitest';
import {
  actionEntries,
  menuShown,
  stepEnabled,
  firstEnabled,
  lastEnabled,
  typeAheadTarget,
  TypeAheadBuffer,
  isTypeAheadKey,
  type MenuEntry,
} from './menuModel';
import { placePopover, placeSubmenu } from './placement';

const noop = () => {};
const item = (label: string, disabled = false): MenuEntry => ({ type: 'item', label, disabled, action: noop });

describe('menu model', () => {
  const shownCases: { name: string; entries: MenuEntry[]; want: boolean }[] = [
    { name: 'empty', entries: [], want: false },
    { name: 'only separators and notes', entries: [{ type: 'separator' }, { type: 'note', text: 'n' }], want: false },
    { name: 'one item', entries: [item('a')], want: true },
    { name: 'a disabled item still counts', entries: [item('a', true)], want: true },
    { name: 'an empty group', entries: [item('a'), { type: 'group', label: 'g', items: [] }], want: false },
    { name: 'a group with items', entries: [{ type: 'group', label: 'g', items: [item('a')] }], want: true },
  ];
  for (const c of shownCases) it(`shown: ${c.name}`, () => expect(menuShown(c.entries)).toBe(c.want));

  it('group members take focus in place of their group', () => {
    const entries: MenuEntry[] = [
      item('a'),
      { type: 'separator' },
      { type: 'group', label: 'g', items: [item('b'), { type: 'note', text: 'x' }, item('c')] },
      { type: 'submenu', label: 'd', items: [item('e')] },
    ];
    expect(actionEntries(entries).map((e) => e.label)).toEqual(['a', 'b', 'c', 'd']);
  });

  const list = [{ disabled: true }, {}, { disabled: true }, {}, {}];
  const stepCases: { from: number; dir: 1 | -1; want: number }[] = [
    { from: 1, dir: 1, want: 3 },
    { from: 4, dir: 1, want: 1 },
    { from: 1, dir: -1, want: 4 },
    { from: -1, dir: 1, want: 1 },
    { from: -1, dir: -1, want: 4 },
  ];
  for (const c of stepCases) it(`step ${c.dir} from ${c.from} gives ${c.want}`, () => expect(stepEnabled(list, c.from, c.dir)).toBe(c.want));

  it('first and last enabled skip disabled ends', () => {
    expect(firstEnabled(list)).toBe(1);
    expect(lastEnabled([{}, { disabled: true }])).toBe(0);
    expect(stepEnabled([{ disabled: true }], 0, 1)).toBe(-1);
  });
});

describe('menu type-ahead', () => {
  const entries = [{ label: 'Backup' }, { label: 'Bericht' }, { label: 'Budget' }, { label: 'Über' }, { label: 'Übersicht', disabled: true }];

  it('pressing "b" three times cycles through Backup, Bericht, Budget', () => {
    const buf = new TypeAheadBuffer();
    let current = -1;
    const seen: string[] = [];
    for (let t = 0; t < 4; t++) {
      current = typeAheadTarget(entries, current, buf.add('b', t * 100));
      seen.push(entries[current]!.label);
    }
    expect(seen).toEqual(['Backup', 'Bericht', 'Budget', 'Backup']);
  });

  const cases: { current: number; text: string; want: number }[] = [
    { current: 0, text: 'be', want: 1 },
    { current: 1, text: 'be', want: 1 },
    { current: 2, text: 'ba', want: 0 },
    { current: 0, text: 'ü', want: 3 },
    { current: 0, text: 'ÜB', want: 3 },
    { current: 3, text: 'ü', want: 3 },
    { current: 0, text: 'bb', want: 1 },
    { current: 0, text: 'z', want: -1 },
  ];
  for (const c of cases) {
    it(`"${c.text}" from ${c.current} goes to ${c.want}`, () => expect(typeAheadTarget(entries, c.current, c.text)).toBe(c.want));
  }

  it('the text clears 500 ms after the last key', () => {
    const buf = new TypeAheadBuffer();
    expect(buf.add('b', 0)).toBe('b');
    expect(buf.add('e', 500)).toBe('be');
    expect(buf.add('u', 1001)).toBe('u');
  });

  const keyCases = [
    { ev: { key: 'a', ctrlKey: false, metaKey: false, altKey: false }, want: true },
    { ev: { key: ' ', ctrlKey: false, metaKey: false, altKey: false }, want: false },
    { ev: { key: 'a', ctrlKey: true, metaKey: false, altKey: false }, want: false },
    { ev: { key: 'a', ctrlKey: false, metaKey: false, altKey: true }, want: false },
    { ev: { key: 'ArrowDown', ctrlKey: false, metaKey: false, altKey: false }, want: false },
  ];
  keyCases.forEach((c) => it(`key ${JSON.stringify(c.ev.key)} ${c.want ? 'types' : 'does not type'}`, () => expect(isTypeAheadKey(c.ev)).toBe(c.want)));
});

describe('popover placement', () => {
  const viewport = { width: 800, height: 600 };
  const anchor = (top: number, left = 100) => ({ top, left, width: 80, height: 30 });

  it('stays below its anchor when it fits, 4 px away', () => {
    const p = placePopover(anchor(100), { width: 200, height: 150 }, viewport);
    expect(p).toMatchObject({ side: 'bottom', top: 134, left: 100 });
    expect(p.maxHeight).toBe(600 - 130 - 12);
  });

  it('near the bottom of the window it opens above when there is more room there', () => {
    const p = placePopover(anchor(520), { width: 200, height: 200 }, viewport);
    expect(p.side).toBe('top');
    expect(p.top).toBe(520 - 4 - 200);
    expect(p.maxHeight).toBe(520 - 12);
  });

  it('keeps the preferred side when the other has less room', () => {
    const p = placePopover(anchor(40), { width: 200, height: 700 }, viewport, 'bottom-start');
    expect(p.side).toBe('bottom');
  });

  it('aligns to the end and clamps 8 px inside the window', () => {
    expect(placePopover(anchor(100, 700), { width: 300, height: 100 }, viewport, 'bottom-end').left).toBe(480);
    expect(placePopover(anchor(100, 0), { width: 300, height: 100 }, viewport, 'bottom-end').left).toBe(8);
    expect(placePopover(anchor(100, 700), { width: 300, height: 100 }, viewport, 'bottom-start').left).toBe(492);
  });

  it('has a maximum height of at least 120 px', () => {
    expect(placePopover(anchor(50), { width: 100, height: 100 }, { width: 800, height: 120 }).maxHeight).toBe(120);
  });

  it('a submenu opens right of its entry, or left when the right is short and the left roomier', () => {
    expect(placeSubmenu({ top: 100, left: 100, width: 160, height: 30 }, { width: 180, height: 100 }, viewport)).toMatchObject({ left: 266, top: 95 });
    expect(placeSubmenu({ top: 100, left: 500, width: 160, height: 30 }, { width: 180, height: 100 }, viewport)).toMatchObject({ left: 314 });
    expect(placeSubmenu({ top: 2, left: 100, width: 160, height: 30 }, { width: 180, height: 100 }, viewport).top).toBe(8);
    expect(placeSubmenu({ top: 2, left: 100, width: 160, height: 30 }, { width: 180, height: 100 }, viewport).maxHeight).toBe(584);
  });
});
