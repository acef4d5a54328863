// The shown list: recent rows and commands for an empty query, else every source's hits
// ordered by their best score, each item shown once.
import { defaultRank, itemScore, type PaletteGroup, type PaletteItem, type PaletteSource } from './paletteModel';

export const RECENT_SHOWN = 6;
const OWN_LIMIT = 5;
const OTHER_LIMIT = 3;

export interface GroupInput {
  sources: readonly PaletteSource[];
  items: ReadonlyMap<string, readonly PaletteItem[]>;
  /** Remote results per source, with the text they answer. */
  remote: ReadonlyMap<string, { text: string; items: readonly PaletteItem[] }>;
  text: string;
  commandsOnly: boolean;
  recent: readonly string[];
  recentLabel: string;
}

function itemsOf(input: GroupInput, source: PaletteSource): readonly PaletteItem[] {
  return input.items.get(source.id) ?? [];
}

function emptyQueryGroups(input: GroupInput): PaletteGroup[] {
  const groups: PaletteGroup[] = [];
  if (!input.commandsOnly) {
    const own = new Map<string, PaletteItem>();
    for (const source of input.sources) if (!source.app) for (const item of itemsOf(input, source)) own.set(item.id, item);
    const recent = input.recent.flatMap((id) => own.get(id) ?? []).slice(0, RECENT_SHOWN);
    if (recent.length > 0) groups.push({ id: 'recent', label: input.recentLabel, kind: 'recent', items: recent });
  }
  const commands = input.sources.filter((s) => s.kind === 'command');
  for (const source of [...commands.filter((s) => !s.app), ...commands.filter((s) => s.app)]) {
    const all = itemsOf(input, source);
    const limit = source.app ? (source.limit ?? OTHER_LIMIT) : input.commandsOnly ? all.length : (source.limit ?? all.length);
    const items = all.slice(0, limit);
    if (items.length > 0) groups.push({ id: source.id, label: source.label, kind: source.kind, app: source.app, items });
  }
  return groups;
}

interface SourceHits {
  source: PaletteSource;
  order: number;
  hits: PaletteItem[];
  best: number;
}

function hitsOf(input: GroupInput, source: PaletteSource): { hits: PaletteItem[]; best: number } {
  const own = itemsOf(input, source);
  const answer = input.remote.get(source.id);
  const remote = answer && answer.text === input.text ? answer.items : [];
  const held = new Set(own.map((i) => i.id));
  const pool = [...own, ...remote.filter((i) => !held.has(i.id))];
  const ranked = source.search ? source.search(pool, input.text) : defaultRank(pool, input.text).map((s) => s.item);
  const shown = new Set(ranked.map((i) => i.id));
  const hits = [...ranked, ...remote.filter((i) => !shown.has(i.id))];
  const best = hits.reduce((m, item) => Math.max(m, itemScore(item, input.text), 1), 0);
  return { hits, best: hits.length > 0 ? best + (source.boost ?? 0) : 0 };
}

function queryGroups(input: GroupInput): PaletteGroup[] {
  const counted = input.sources.filter((s) => !input.commandsOnly || s.kind === 'command');
  const withHits: SourceHits[] = counted
    .map((source, order) => ({ source, order, ...hitsOf(input, source) }))
    .filter((s) => s.hits.length > 0);
  withHits.sort((a, b) => Number(Boolean(a.source.app)) - Number(Boolean(b.source.app)) || b.best - a.best || a.order - b.order);
  const seen = new Set<string>();
  const groups: PaletteGroup[] = [];
  for (const { source, hits } of withHits) {
    const limit = source.limit ?? (source.app ? OTHER_LIMIT : OWN_LIMIT);
    const items = hits.filter((i) => !seen.has(i.id)).slice(0, limit);
    items.forEach((i) => seen.add(i.id));
    if (items.length > 0) groups.push({ id: source.id, label: source.label, kind: source.kind, app: source.app, items });
  }
  return groups;
}

export function buildGroups(input: GroupInput): PaletteGroup[] {
  return input.text === '' ? emptyQueryGroups(input) : queryGroups(input);
}

/** The recent ids with one more run item in front, at most eight. */
export function rememberRecent(recent: readonly string[], id: string): string[] {
  return [id, ...recent.filter((r) => r !== id)].slice(0, 8);
}

export const RECENT_KEY = 'tavo.paletteRecent';

export function readRecent(storage: Pick<Storage, 'getItem'> | null): string[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(RECENT_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((v): v is string => typeof v === 'string').slice(0, 8) : [];
  } catch {
    return [];
  }
}

export function writeRecent(storage: Pick<Storage, 'setItem'> | null, recent: readonly string[]): void {
  try {
    storage?.setItem(RECENT_KEY, JSON.stringify(recent));
  } catch {
    // A full or blocked storage only loses the recent list.
  }
}
