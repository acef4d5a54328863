// The searchable picker's filtering and row model.

import { lowerDe } from '../layers/menuModel';

export interface PickerOption {
  id: string;
  label: string;
  keywords?: string[];
  color?: string | null;
  meta?: string | null;
}

export interface PickerGroup {
  id: string;
  label: string;
  options: PickerOption[];
}

export interface PickerAction {
  id: string;
  label: string;
}

export type PickerRow =
  | { kind: 'option'; option: PickerOption; group: string }
  | { kind: 'action'; action: PickerAction };

export interface PickerView {
  groups: PickerGroup[];
  rows: PickerRow[];
  /** True when the query matches no option (the no-match text shows; actions stay). */
  empty: boolean;
}

/** The query's words, lower-cased by German rules. */
export function queryWords(query: string): string[] {
  return lowerDe(query).split(/\s+/).filter((w) => w !== '');
}

/** Every word occurs in the label or in one of the keywords. */
export function optionMatches(option: PickerOption, words: readonly string[]): boolean {
  const texts = [option.label, ...(option.keywords ?? [])].map(lowerDe);
  return words.every((w) => texts.some((t) => t.includes(w)));
}

/** The groups and rows shown for a query: an option listed in several groups only in the first,
 *  empty groups left out, the actions after the options. */
export function pickerView(groups: readonly PickerGroup[], actions: readonly PickerAction[], query: string): PickerView {
  const words = queryWords(query);
  const seen = new Set<string>();
  const shown: PickerGroup[] = [];
  const rows: PickerRow[] = [];
  for (const group of groups) {
    const options: PickerOption[] = [];
    for (const option of group.options) {
      if (seen.has(option.id)) continue;
      seen.add(option.id);
      if (optionMatches(option, words)) options.push(option);
    }
    if (options.length === 0) continue;
    shown.push({ ...group, options });
    for (const option of options) rows.push({ kind: 'option', option, group: group.id });
  }
  const empty = rows.length === 0;
  for (const action of actions) rows.push({ kind: 'action', action });
  return { groups: shown, rows, empty };
}

/** Down and Up move the active row with wrap-around. */
export function moveActive(count: number, active: number, dir: 1 | -1): number {
  if (count === 0) return -1;
  if (active < 0) return dir === 1 ? 0 : count - 1;
  return (active + dir + count) % count;
}
