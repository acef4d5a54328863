// The palette's records and its matching: normalised words scored in a row's title, keywords
// and meta, the sources' ranking, and the grouping of ranked rows into the shown list.
import { normaliseSearch } from '../lists/settingsSearch';

export type SourceKind = 'command' | 'content' | 'page' | 'setting';

export interface PaletteItem {
  id: string;
  title: string;
  meta?: string;
  value?: string;
  glyph: string;
  keywords?: readonly string[];
  disabled?: boolean;
  run: () => unknown;
  secondary?: { label: string; run: () => unknown };
  enterLabel?: string;
  startsInBackground?: boolean;
}

export interface PaletteSource {
  id: string;
  label: string;
  kind: SourceKind;
  /** Set for the sources of another suite application. */
  app?: string;
  limit?: number;
  boost?: number;
  load: () => Promise<PaletteItem[]>;
  search?: (items: readonly PaletteItem[], text: string) => PaletteItem[];
  query?: (text: string) => Promise<PaletteItem[]>;
  reload?: () => Promise<PaletteItem[]>;
}

export interface PaletteGroup {
  id: string;
  label: string;
  kind: SourceKind | 'recent' | 'fallback' | 'intent';
  app?: string;
  items: PaletteItem[];
}

export const normalise = normaliseSearch;

export interface ParsedQuery {
  text: string;
  commandsOnly: boolean;
}

/** Leading white space ignored; a leading ">" asks for commands only and is removed. */
export function parseQuery(raw: string): ParsedQuery {
  const start = raw.trimStart();
  const commandsOnly = start.startsWith('>');
  return { text: (commandsOnly ? start.slice(1) : start).trim(), commandsOnly };
}

export function queryWords(text: string): string[] {
  const n = normalise(text);
  return n === '' ? [] : n.split(' ');
}

/** Words that hold a letter or a digit: a sentence of three of them can be a request. */
export function meaningfulWordCount(text: string): number {
  return text.split(/\s+/).filter((w) => /[\p{L}\p{N}]/u.test(w)).length;
}

function atWordStart(text: string, word: string): boolean {
  for (let at = text.indexOf(word); at !== -1; at = text.indexOf(word, at + 1)) {
    if (at === 0 || !/[\p{L}\p{N}]/u.test(text[at - 1] as string)) return true;
  }
  return false;
}

const ENDINGS = ['en', 'e', 'n', 's'];

/** The score of one normalised word in one normalised text. */
export function wordScore(text: string, word: string): number {
  if (word !== '' && text.includes(word)) {
    if (atWordStart(text, word)) return 3;
    if (word.length >= 3 || /^[\d.,]+$/.test(word)) return 1;
  }
  const ending = ENDINGS.find((e) => word.endsWith(e));
  const stem = ending ? word.slice(0, -ending.length) : word;
  return stem !== word && stem.length >= 3 && atWordStart(text, stem) ? 2 : 0;
}

/** 0 unless every word matches; title counts thrice, keywords and value twice, meta once. */
export function itemScore(item: Pick<PaletteItem, 'title' | 'meta' | 'value' | 'keywords'>, query: string): number {
  const words = queryWords(query);
  if (words.length === 0) return 0;
  const title = normalise(item.title);
  const keywords = normalise([...(item.keywords ?? []), item.value ?? ''].join(' '));
  const meta = normalise(item.meta ?? '');
  let total = 0;
  for (const word of words) {
    const s = Math.max(3 * wordScore(title, word), 2 * wordScore(keywords, word), wordScore(meta, word));
    if (s === 0) return 0;
    total += s;
  }
  if (title.startsWith(words[0] as string)) total += 2;
  if (title === words.join(' ')) total += 4;
  return total;
}

export interface Scored {
  item: PaletteItem;
  score: number;
}

/** Items scoring above 0, best first, ties in source order. */
export function defaultRank(items: readonly PaletteItem[], query: string): Scored[] {
  return items
    .map((item, order) => ({ item, score: itemScore(item, query), order }))
    .filter((s) => s.score > 0)
    .sort((a, b) => b.score - a.score || a.order - b.order)
    .map(({ item, score }) => ({ item, score }));
}
