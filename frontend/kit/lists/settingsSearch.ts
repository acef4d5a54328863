// The settings shell's own search: normalised tokens scored against label, keywords and
// description; at most eight results.

export interface SettingsIndexEntry {
  id: string;
  label: string;
  keywords: readonly string[];
  description?: string;
  paneLabel: string;
  pane: string;
}

export interface SettingsHit {
  entry: SettingsIndexEntry;
  score: number;
}

export const MAX_RESULTS = 8;

/** Lower case, umlauts spelled out, accents removed, white space collapsed and trimmed. */
export function normaliseSearch(text: string): string {
  return text
    .toLocaleLowerCase('de-DE')
    .replaceAll('ä', 'ae')
    .replaceAll('ö', 'oe')
    .replaceAll('ü', 'ue')
    .replaceAll('ß', 'ss')
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .replace(/\s+/g, ' ')
    .trim();
}

export function searchTokens(query: string): string[] {
  const n = normaliseSearch(query);
  return n === '' ? [] : n.split(' ');
}

/** 3 when the token starts a word of the text, 1 when it occurs elsewhere, else 0. */
export function tokenScore(text: string, token: string): number {
  let at = text.indexOf(token);
  if (at === -1) return 0;
  while (at !== -1) {
    if (at === 0 || /[^\p{L}\p{N}]/u.test(text[at - 1] as string)) return 3;
    at = text.indexOf(token, at + 1);
  }
  return 1;
}

export function scoreEntry(entry: SettingsIndexEntry, tokens: readonly string[]): number | null {
  const label = normaliseSearch(entry.label);
  const keywords = normaliseSearch(entry.keywords.join(' '));
  const description = normaliseSearch(`${entry.description ?? ''} ${entry.paneLabel}`);
  let total = 0;
  for (const token of tokens) {
    const s = Math.max(3 * tokenScore(label, token), 2 * tokenScore(keywords, token), tokenScore(description, token));
    if (s === 0) return null;
    total += s;
  }
  if (tokens.length > 0 && label.startsWith(tokens[0] as string)) total += 2;
  return total;
}

/** The results for a query, best first, index order among equals, at most eight. */
export function searchSettings(index: readonly SettingsIndexEntry[], query: string): SettingsHit[] {
  const tokens = searchTokens(query);
  if (tokens.length === 0) return [];
  const hits: (SettingsHit & { order: number })[] = [];
  index.forEach((entry, order) => {
    const score = scoreEntry(entry, tokens);
    if (score !== null) hits.push({ entry, score, order });
  });
  hits.sort((a, b) => b.score - a.score || a.order - b.order);
  return hits.slice(0, MAX_RESULTS).map(({ entry, score }) => ({ entry, score }));
}
