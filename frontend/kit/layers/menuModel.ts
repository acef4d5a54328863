// The menu model and its keyboard rules (movement, type-ahead), apart from any DOM.

import type { Component } from 'svelte';

export interface MenuItem {
  type: 'item';
  label: string;
  icon?: Component;
  /** Key list shown as key caps, for example ['mod', 'N']. */
  shortcut?: string[];
  destructive?: boolean;
  disabled?: boolean;
  action: () => void;
}

export interface MenuRadio {
  type: 'radio';
  label: string;
  checked: boolean;
  disabled?: boolean;
  action: () => void;
}

export interface MenuSubmenu {
  type: 'submenu';
  label: string;
  disabled?: boolean;
  items: MenuEntry[];
}

export interface MenuSeparator {
  type: 'separator';
}

export interface MenuNote {
  type: 'note';
  text: string;
}

export interface MenuGroup {
  type: 'group';
  label: string;
  items: MenuEntry[];
}

export type MenuEntry = MenuItem | MenuRadio | MenuSubmenu | MenuSeparator | MenuNote | MenuGroup;
export type ActionEntry = MenuItem | MenuRadio | MenuSubmenu;

/** A menu is shown only with something to choose and no empty group. */
export function menuShown(entries: readonly MenuEntry[]): boolean {
  if (entries.some((e) => e.type === 'group' && e.items.length === 0)) return false;
  return entries.some((e) => e.type !== 'separator' && e.type !== 'note');
}

/** The entries that take focus, in display order (group members in place of their group). */
export function actionEntries(entries: readonly MenuEntry[]): ActionEntry[] {
  const out: ActionEntry[] = [];
  for (const e of entries) {
    if (e.type === 'group') out.push(...actionEntries(e.items));
    else if (e.type === 'item' || e.type === 'radio' || e.type === 'submenu') out.push(e);
  }
  return out;
}

export interface Focusable {
  disabled?: boolean;
}

function enabled(e: Focusable | undefined): boolean {
  return !!e && !e.disabled;
}

export function firstEnabled(list: readonly Focusable[]): number {
  return list.findIndex(enabled);
}

export function lastEnabled(list: readonly Focusable[]): number {
  for (let i = list.length - 1; i >= 0; i--) if (enabled(list[i])) return i;
  return -1;
}

/** The next (dir 1) or previous (dir -1) enabled entry after `from`, wrapping around. */
export function stepEnabled(list: readonly Focusable[], from: number, dir: 1 | -1): number {
  const n = list.length;
  if (n === 0) return -1;
  let i = from < 0 ? (dir === 1 ? -1 : n) : from;
  for (let k = 0; k < n; k++) {
    i = (i + dir + n) % n;
    if (enabled(list[i])) return i;
  }
  return -1;
}

/** German lower-casing, as every search in the kit uses. */
export function lowerDe(text: string): string {
  return text.toLocaleLowerCase('de-DE');
}

/** A printable key for type-ahead: one character, not space, without Control, Command or Alt. */
export function isTypeAheadKey(ev: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean }): boolean {
  return [...ev.key].length === 1 && ev.key !== ' ' && !ev.ctrlKey && !ev.metaKey && !ev.altKey;
}

function sameCharRepeated(text: string): boolean {
  const chars = [...text];
  return chars.every((c) => c === chars[0]);
}

/**
 * The entry that type-ahead moves to, or -1. A text of several different characters searches
 * from the current entry; a single letter (or one letter repeated) searches after it for that
 * letter alone, so pressing a letter again cycles through the entries that start with it.
 */
export function typeAheadTarget(
  entries: readonly (Focusable & { label: string })[],
  current: number,
  text: string,
): number {
  const n = entries.length;
  if (n === 0 || text === '') return -1;
  const needle = lowerDe(text);
  const cycle = sameCharRepeated(needle);
  const search = cycle ? ([...needle][0] as string) : needle;
  const start = cycle ? current + 1 : Math.max(0, current);
  for (let k = 0; k < n; k++) {
    const i = (((start + k) % n) + n) % n;
    const e = entries[i];
    if (enabled(e) && lowerDe((e as { label: string }).label).startsWith(search)) return i;
  }
  return -1;
}

export const TYPE_AHEAD_CLEAR_MS = 500;

/** The type-ahead text: keys pressed within 500 ms of each other add up. */
export class TypeAheadBuffer {
  #text = '';
  #last = -Infinity;

  add(key: string, now: number): string {
    if (now - this.#last > TYPE_AHEAD_CLEAR_MS) this.#text = '';
    this.#last = now;
    this.#text += key;
    return this.#text;
  }

  clear(): void {
    this.#text = '';
    this.#last = -Infinity;
  }
}
