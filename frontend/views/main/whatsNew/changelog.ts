// The release notes compiled into the page: the changelog text's reader, the version order and
// the digest of a version range that the what's-new dialog shows.

export type ItemKind = 'highlight' | 'normal' | 'fix';

export interface Media {
  /** The release whose media folder holds the file. */
  version: string;
  file: string;
  alt: string;
}

export interface ReleaseItem {
  id: string;
  kind: ItemKind;
  title: string;
  text: string;
  version: string;
  media: Media | null;
}

export interface Release {
  version: string;
  /** The overview release for users who move over from the macOS application. */
  overview: boolean;
  hero: Media | null;
  items: ReleaseItem[];
}

export interface Digest {
  from: string;
  to: string;
  /** Newest first. */
  versions: string[];
  hero: Media | null;
  highlights: ReleaseItem[];
  others: ReleaseItem[];
  fixes: ReleaseItem[];
}

const RELEASE_LINE = /^##\s+\[?(\d+\.\d+\.\d+[^\]\s]*)\]?/;
const OVERVIEW_MARK = '{#seit-swift}';
const MEDIA_LINE = /^!\[([^\]]*)\]\(([A-Za-z0-9][A-Za-z0-9._-]*)\)$/;
const ID_MARK = /\{#([A-Za-z0-9_-]+)\}/;
const KIND_MARK = /^\[(highlight|fix)\]/i;
const TITLED = /^\*\*(.+?)\*\*(?:\s*(?:—|–|:|-)\s*([\s\S]*))?$/;

export function slugId(title: string): string {
  return title.toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
}

function readItem(line: string, version: string): ReleaseItem {
  let text = line.slice(2).trim();
  let kind: ItemKind = 'normal';
  const mark = KIND_MARK.exec(text);
  if (mark) {
    kind = mark[1]!.toLowerCase() as ItemKind;
    text = text.slice(mark[0].length).trim();
  }
  let id: string | null = null;
  const idMark = ID_MARK.exec(text);
  if (idMark) {
    id = idMark[1]!;
    text = (text.slice(0, idMark.index) + text.slice(idMark.index + idMark[0].length)).replace(/\s{2,}/g, ' ').trim();
  }
  const titled = TITLED.exec(text);
  const title = titled ? titled[1]!.trim() : text;
  const body = titled ? (titled[2] ?? '').trim() : '';
  return { id: id ?? slugId(title), kind, title, text: body, version, media: null };
}

/** The releases of one changelog text, in the text's order. */
export function parseChangelog(source: string): Release[] {
  const releases: Release[] = [];
  let current: Release | null = null;
  for (const line of source.split(/\r?\n/)) {
    const release = RELEASE_LINE.exec(line);
    if (release) {
      current = { version: release[1]!, overview: line.includes(OVERVIEW_MARK), hero: null, items: [] };
      releases.push(current);
      continue;
    }
    if (line.startsWith('## ')) {
      current = null;
      continue;
    }
    if (!current) continue;
    if (line.startsWith('- ') || line.startsWith('* ')) {
      current.items.push(readItem(line, current.version));
      continue;
    }
    const media = MEDIA_LINE.exec(line.trim());
    if (!media) continue;
    const found: Media = { version: current.version, file: media[2]!, alt: media[1]! };
    const last = current.items.at(-1);
    if (!last) current.hero ??= found;
    else if (/^\s/.test(line)) last.media ??= found;
  }
  return releases;
}

function splitVersion(version: string): { numbers: number[]; pre: string | null } {
  const dash = version.indexOf('-');
  const main = dash < 0 ? version : version.slice(0, dash);
  return { numbers: main.split('.').map((n) => Number.parseInt(n, 10) || 0), pre: dash < 0 ? null : version.slice(dash + 1) };
}

/** Negative when a is older than b, positive when newer, 0 when equal. */
export function compareVersions(a: string, b: string): number {
  const x = splitVersion(a);
  const y = splitVersion(b);
  for (let i = 0; i < Math.max(x.numbers.length, y.numbers.length); i++) {
    const d = (x.numbers[i] ?? 0) - (y.numbers[i] ?? 0);
    if (d !== 0) return Math.sign(d);
  }
  if (x.pre === y.pre) return 0;
  if (x.pre === null) return 1;
  if (y.pre === null) return -1;
  return x.pre < y.pre ? -1 : 1;
}

const newestFirst = (releases: readonly Release[]) => [...releases].sort((a, b) => compareVersions(b.version, a.version));

/**
 * The releases for a language: the German text, where English readers get the English release of
 * each version that has one.
 */
export function releasesFor(language: string, german: readonly Release[], english: readonly Release[]): Release[] {
  if (language !== 'en') return newestFirst(german);
  const byVersion = new Map(english.map((r) => [r.version, r]));
  return newestFirst(german.map((r) => {
    const en = byVersion.get(r.version);
    return en ? { ...en, overview: en.overview || r.overview } : r;
  }));
}

/** The digest of the releases after `from` up to and including `to`, or null when none has items. */
export function digestOf(releases: readonly Release[], from: string, to: string, includeOverview: boolean): Digest | null {
  const chosen = newestFirst(releases).filter(
    (r) => compareVersions(r.version, from) > 0 && compareVersions(r.version, to) <= 0 && (includeOverview || !r.overview),
  );
  const seen = new Set<string>();
  const items: ReleaseItem[] = [];
  for (const release of chosen) {
    for (const item of release.items) {
      if (seen.has(item.id)) continue;
      seen.add(item.id);
      items.push(item);
    }
  }
  if (items.length === 0) return null;
  const highlights = items.filter((i) => i.kind === 'highlight');
  return {
    from,
    to,
    versions: chosen.map((r) => r.version),
    hero: chosen.find((r) => r.hero)?.hero ?? null,
    highlights: highlights.slice(0, 3),
    others: [...highlights.slice(3), ...items.filter((i) => i.kind === 'normal')],
    fixes: items.filter((i) => i.kind === 'fix'),
  };
}

/** One release's own digest: from the next older release in the list (or "0.0.0"). */
export function releaseDigest(releases: readonly Release[], version: string): Digest | null {
  const older = newestFirst(releases).find((r) => compareVersions(r.version, version) < 0);
  return digestOf(releases, older?.version ?? '0.0.0', version, true);
}

/** The About pane's digest: the running version's own, else the newest release's. */
export function runningDigest(releases: readonly Release[], running: string): Digest | null {
  const listed = releases.some((r) => compareVersions(r.version, running) === 0);
  const version = listed ? running : newestFirst(releases)[0]?.version;
  return version === undefined ? null : releaseDigest(releases, version);
}

/** Where the automatic check starts for a user who moved over: before the overview release. */
export function moveOverStart(releases: readonly Release[]): string {
  const overview = newestFirst(releases).find((r) => r.overview);
  if (!overview) return '0.0.0';
  return newestFirst(releases).find((r) => compareVersions(r.version, overview.version) < 0)?.version ?? '0.0.0';
}

const MEDIA_TYPES: Readonly<Record<string, string>> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  webp: 'image/webp',
  gif: 'image/gif',
  mp4: 'video/mp4',
  webm: 'video/webm',
};

export function mediaType(file: string): string {
  const dot = file.lastIndexOf('.');
  return (dot >= 0 && MEDIA_TYPES[file.slice(dot + 1).toLowerCase()]) || 'application/octet-stream';
}

export const isVideo = (file: string) => mediaType(file).startsWith('video/');
