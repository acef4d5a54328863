import { describe, expect, it, vi } from 'vitest';
import germanText from './changelog.de.md?raw';
import englishText from './changelog.en.md?raw';
import { compareVersions, digestOf, mediaType, moveOverStart, parseChangelog, releasesFor, runningDigest, type Release } from './changelog';
import { automaticDigest, LAST_SEEN_KEY, WhatsNewDialog, type DialogDeps } from './whatsNew.svelte';

const german = parseChangelog(germanText);
const english = parseChangelog(englishText);
const ids = (items: ReadonlyArray<{ id: string }>) => items.map((i) => i.id);
const flush = () => new Promise((r) => setTimeout(r, 0));

describe('changelog reader', () => {
  const text = [
    '# Title',
    '- before any release',
    '## [1.2.0-beta.1] - 2026-01-02',
    '![hero](hero.mp4)',
    '![second hero](other.mp4)',
    '- [HIGHLIGHT] **Bold title** — with text {#custom_id-1}',
    '  ![shot](shot.png)',
    '  ![ignored second](second.png)',
    '* [Fix] **Colon** : after colon',
    '- **En dash** – text',
    '- **Hyphen**-text',
    '- Plain title, no id!',
    '![not indented](late.png)',
    '- **Only bold**',
    '  ![bad name](-dash.png)',
    '## Unreleased',
    '- dropped',
    '## 1.1.0 {#seit-swift}',
    '- one {#x} two {#y}',
  ].join('\n');
  const [beta, old] = parseChangelog(text) as [Release, Release];

  it('reads releases, their marks and what closes one', () => {
    expect(parseChangelog(text).map((r) => [r.version, r.overview])).toEqual([['1.2.0-beta.1', false], ['1.1.0', true]]);
    expect(beta.hero).toEqual({ version: '1.2.0-beta.1', file: 'hero.mp4', alt: 'hero' });
    expect(ids(old.items)).toEqual(['x']);
    expect(old.items[0]!.title).toBe('one two {#y}');
  });

  it('reads kinds, ids, titles, texts and media of items', () => {
    expect(beta.items.map((i) => [i.id, i.kind, i.title, i.text, i.media?.file ?? null])).toEqual([
      ['custom_id-1', 'highlight', 'Bold title', 'with text', 'shot.png'],
      ['colon', 'fix', 'Colon', 'after colon', null],
      ['en dash', 'normal', 'En dash', 'text', null],
      ['hyphen', 'normal', 'Hyphen', 'text', null],
      ['plain title no id', 'normal', 'Plain title, no id!', '', null],
      ['only bold', 'normal', 'Only bold', '', null],
    ]);
  });

  it.each([
    ['1.0.0', '1.0', 0],
    ['1.0.1', '1.0.0', 1],
    ['0.9.10', '0.10.0', -1],
    ['1.0.0', '1.0.0-rc.1', 1],
    ['1.0.0-rc.1', '1.0.0-rc.2', -1],
    ['1.0.0-beta', '1.0.0-alpha', 1],
    ['0.19.2', '0.19.2', 0],
  ])('%s against %s', (a, b, order) => {
    expect(compareVersions(a, b)).toBe(order);
    expect(compareVersions(b, a)).toBe(-order || 0);
  });

  it.each([
    ['a.png', 'image/png'], ['a.JPG', 'image/jpeg'], ['a.jpeg', 'image/jpeg'], ['a.webp', 'image/webp'],
    ['a.gif', 'image/gif'], ['a.en.mp4', 'video/mp4'], ['a.webm', 'video/webm'], ['a.svg', 'application/octet-stream'], ['a', 'application/octet-stream'],
  ])('%s is %s', (file, type) => expect(mediaType(file)).toBe(type));
});

describe('the texts carried by the program', () => {
  const listed: Array<[string, string]> = [
    ['0.19.2', 'sidebar-motion settings-search-spacing'],
    ['0.19.1', 'sidebar-motion window-size-per-display'],
    ['0.19.0', 'h:updates-about h:popover-pinned assistant-confirm compact-nudges sidebar-motion f:timer-recovery f:toast-display'],
    ['0.18.0', 'h:timeline-delete h:activity-better window-titles h:update-steps f:gap-hatch f:platform-settings'],
    ['0.17.1', 'capture-setting f:budget-help f:field-width'],
    ['0.17.0', 'h:auto-backup-default pre-migration-copy deeplink-confirm start-failure f:migration-failure f:newer-store f:idle-esc-windows f:csv-formula'],
    ['0.16.0', 'h:suite-palette h:day-review meeting-project statusline agent-context'],
    ['0.15.0', 'h:mini-timer-actions mini-timer-taskbar whats-new-highlights f:onboarding-panel f:linux-xwayland f:graph-prune'],
    ['0.13.0', 'h:main-window h:command-palette h:stop-time light-mode edit-running intern saved-filters ranvo-billing ignore-meetings csv-locale feedback settings windows-linux'],
  ];
  const coded = (r: Release) => r.items.map((i) => (i.kind === 'normal' ? i.id : `${i.kind[0]}:${i.id}`)).join(' ');

  it.each([['de', german], ['en', english]] as const)('%s lists the releases with their ids and kinds', (_lang, releases) => {
    for (const [version, items] of listed) expect(coded(releases.find((r) => r.version === version)!), version).toBe(items);
    const fixes = (v: string) => releases.find((r) => r.version === v)!.items.filter((i) => i.kind === 'fix');
    expect(fixes('0.14.3')).toHaveLength(3);
    expect(fixes('0.14.3').every((i) => /^move-over-/.test(i.id))).toBe(true);
    expect([fixes('0.14.2').length, fixes('0.14.1').length, fixes('0.14.0').length]).toEqual([1, 1, 4]);
    expect(coded(releases.find((r) => r.version === '0.14.0')!)).toMatch(/^popover-scroll tray-menu sidebar-hover /);
    expect(releases.filter((r) => r.overview).map((r) => r.version)).toEqual(['0.13.0']);
  });

  it('names the media, English ones with ".en"', () => {
    const media = (releases: Release[]) => {
      const r = releases.find((x) => x.version === '0.13.0')!;
      return [r.hero?.file, ...r.items.filter((i) => i.media).map((i) => `${i.id}:${i.media!.file}`)];
    };
    expect(media(german)).toEqual(['hero-main-window.mp4', 'main-window:main-window.png', 'command-palette:command-palette.png', 'stop-time:stop-time.png']);
    expect(media(english)).toEqual(['hero-main-window.en.mp4', 'main-window:main-window.en.png', 'command-palette:command-palette.en.png', 'stop-time:stop-time.en.png']);
  });

  it('covers 0.13.0 to 0.19.2 in English and also 0.11.1 to 0.12.11 in German', () => {
    expect(english.map((r) => r.version)).toEqual(['0.19.2', '0.19.1', '0.19.0', '0.18.0', '0.17.1', '0.17.0', '0.16.0', '0.15.0', '0.14.3', '0.14.2', '0.14.1', '0.14.0', '0.13.0']);
    const older = german.filter((r) => compareVersions(r.version, '0.13.0') < 0);
    expect(older.map((r) => `${r.version}:${r.items.length}`).join(' ')).toBe(
      '0.12.11:4 0.12.10:5 0.12.9:4 0.12.8:4 0.12.7:1 0.12.6:2 0.12.5:3 0.12.4:1 0.12.3:3 0.12.2:3 0.12.0:9 0.11.1:1',
    );
    expect(older.flatMap((r) => r.items).every((i) => i.kind === 'normal' && i.id === i.title.toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim())).toBe(true);
  });

  it('gives English readers the English release where there is one, keeping the overview mark', () => {
    const merged = releasesFor('en', german, english);
    expect(merged.find((r) => r.version === '0.19.0')!.items[0]!.title).toBe('Updates in About');
    expect(merged.find((r) => r.version === '0.12.11')!.items[0]!.title).toBe('Schnelleres Öffnen');
    expect(releasesFor('de', german, english).find((r) => r.version === '0.19.0')!.items[0]!.title).toBe('Updates unter „Über“');
    const unmarked = english.map((r) => ({ ...r, overview: false }));
    expect(releasesFor('en', german, unmarked).find((r) => r.version === '0.13.0')!.overview).toBe(true);
  });
});

describe('digests', () => {
  it.each(['de', 'en'])('%s: 0.18.0 to 0.19.2 covers 0.19.x with repeated items once, from the newest', (lang) => {
    const d = digestOf(releasesFor(lang, german, english), '0.18.0', '0.19.2', false)!;
    expect(d.versions).toEqual(['0.19.2', '0.19.1', '0.19.0']);
    expect([d.from, d.to]).toEqual(['0.18.0', '0.19.2']);
    expect(ids(d.highlights)).toEqual(['updates-about', 'popover-pinned']);
    expect(d.highlights.every((h) => h.version === '0.19.0')).toBe(true);
    expect(ids(d.others)).toEqual(['sidebar-motion', 'settings-search-spacing', 'window-size-per-display', 'assistant-confirm', 'compact-nudges']);
    expect(d.others[0]!.version).toBe('0.19.2');
    expect(ids(d.fixes)).toEqual(['timer-recovery', 'toast-display']);
    expect(d.hero).toBeNull();
  });

  it('keeps three highlights and moves the rest to the others; the hero is the newest release with one', () => {
    const d = digestOf(english, '0.12.11', '0.19.2', true)!;
    expect(ids(d.highlights)).toEqual(['updates-about', 'popover-pinned', 'timeline-delete']);
    expect(ids(d.others).slice(0, 3)).toEqual(['activity-better', 'update-steps', 'auto-backup-default']);
    expect(d.hero).toEqual({ version: '0.13.0', file: 'hero-main-window.en.mp4', alt: 'The new main window' });
    expect(digestOf(english, '0.12.11', '0.19.2', false)!.versions).not.toContain('0.13.0');
  });

  it('has none for a range without items', () => {
    expect(digestOf(english, '0.19.2', '0.20.0', false)).toBeNull();
    expect(digestOf(english, '0.19.0', '0.19.0', true)).toBeNull();
  });

  it("gives the About pane the running version's own notes, or the newest's", () => {
    expect(runningDigest(english, '0.19.0')!.versions).toEqual(['0.19.0']);
    expect(runningDigest(english, '0.19.0')!.from).toBe('0.18.0');
    expect(runningDigest(english, '0.13.0')!.versions).toEqual(['0.13.0']);
    expect(runningDigest(german, '0.11.1')!.from).toBe('0.0.0');
    expect(runningDigest(english, '0.1.0-mock')!.versions).toEqual(['0.19.2']);
  });

  it('starts a move-over before the overview release', () => {
    expect(moveOverStart(german)).toBe('0.12.11');
    expect(moveOverStart(english)).toBe('0.0.0');
    expect(moveOverStart(english.map((r) => ({ ...r, overview: false })))).toBe('0.0.0');
  });
});

describe('the automatic check', () => {
  const releases = releasesFor('de', german, english);
  function store(initial: string | null, failing = false) {
    const map = new Map<string, string>(initial === null ? [] : [[LAST_SEEN_KEY, initial]]);
    return {
      map,
      storage: {
        getItem: (k: string) => {
          if (failing) throw new Error('denied');
          return map.get(k) ?? null;
        },
        setItem: (k: string, v: string) => void map.set(k, v),
      },
    };
  }

  it('a first start without record or move-over stores the version and shows nothing', async () => {
    const s = store(null);
    const fromSwift = vi.fn(async () => false);
    expect(await automaticDigest('0.19.2', { storage: s.storage, fromSwift, releases })).toBeNull();
    expect(s.map.get(LAST_SEEN_KEY)).toBe('0.19.2');
    expect(fromSwift).toHaveBeenCalledOnce();
  });

  it('after an update shows what came since the record and leaves the record to the closing', async () => {
    const s = store('0.18.0');
    const d = await automaticDigest('0.19.2', { storage: s.storage, fromSwift: async () => true, releases });
    expect(d!.versions).toEqual(['0.19.2', '0.19.1', '0.19.0']);
    expect(s.map.get(LAST_SEEN_KEY)).toBe('0.18.0');
  });

  it('without highlights stores the version as seen', async () => {
    const s = store('0.19.0');
    expect(await automaticDigest('0.19.2', { storage: s.storage, fromSwift: async () => false, releases })).toBeNull();
    expect(s.map.get(LAST_SEEN_KEY)).toBe('0.19.2');
  });

  it.each([['0.19.2'], ['0.20.0']])('shows nothing when the record is %s', async (seen) => {
    const s = store(seen);
    expect(await automaticDigest('0.19.2', { storage: s.storage, fromSwift: async () => true, releases })).toBeNull();
    expect(s.map.get(LAST_SEEN_KEY)).toBe(seen);
  });

  it('a move-over shows the overview, even without highlights in range', async () => {
    const s = store(null);
    const d = await automaticDigest('0.13.0', { storage: s.storage, fromSwift: async () => true, releases });
    expect(d!.versions).toEqual(['0.13.0']);
    expect(d!.from).toBe('0.12.11');
    expect((await automaticDigest('0.19.2', { storage: store(null).storage, fromSwift: async () => true, releases }))!.versions).toHaveLength(13);
  });

  it('an unreadable storage or a failing move-over question shows nothing', async () => {
    const fromSwift = vi.fn(async () => true);
    expect(await automaticDigest('0.19.2', { storage: store(null, true).storage, fromSwift, releases })).toBeNull();
    expect(await automaticDigest('0.19.2', { storage: null, fromSwift, releases })).toBeNull();
    expect(fromSwift).not.toHaveBeenCalled();
    const s = store(null);
    expect(await automaticDigest('0.19.2', { storage: s.storage, fromSwift: () => Promise.reject(new Error('x')), releases })).toBeNull();
    expect(s.map.get(LAST_SEEN_KEY)).toBe('0.19.2');
  });
});

describe('the dialog', () => {
  function dialog(options: { reduced?: boolean; fail?: string[] } = {}) {
    const pending: Array<{ version: string; file: string; resolve: (b: number[]) => void; reject: (e: unknown) => void }> = [];
    const revoked: string[] = [];
    let made = 0;
    const deps: DialogDeps = {
      fetchMedia: (version, file) => new Promise((resolve, reject) => pending.push({ version, file, resolve, reject })),
      releases: () => english,
      createUrl: () => `blob:${++made}`,
      revokeUrl: (url) => void revoked.push(url),
      reducedMotion: () => options.reduced ?? false,
    };
    return { d: new WhatsNewDialog(deps), pending, revoked };
  }
  const withGif = (): Release[] => [
    { version: '2.0.0', overview: false, hero: { version: '2.0.0', file: 'hero.gif', alt: '' }, items: [
      { id: 'a', kind: 'highlight', title: 'A', text: '', version: '2.0.0', media: { version: '2.0.0', file: 'a.png', alt: '' } },
      { id: 'b', kind: 'highlight', title: 'B', text: '', version: '2.0.0', media: { version: '2.0.0', file: 'a.png', alt: '' } },
    ] },
  ];

  it('requests the hero and highlight media once each and shows them', async () => {
    const { d, pending } = dialog();
    d.show(digestOf(english, '0.12.11', '0.13.0', true)!);
    expect(pending.map((p) => `${p.version}/${p.file}`)).toEqual([
      '0.13.0/hero-main-window.en.mp4', '0.13.0/main-window.en.png', '0.13.0/command-palette.en.png', '0.13.0/stop-time.en.png',
    ]);
    pending[1]!.resolve([1, 2, 3]);
    pending[2]!.reject('offline');
    await flush();
    d.loadMedia();
    expect(pending).toHaveLength(4);
    expect(d.urlOf(d.shown!.highlights[0]!.media)).toBe('blob:1');
    expect(d.urlOf(d.shown!.highlights[1]!.media)).toBeNull();
  });

  it('skips GIFs under reduced motion and asks for a shared file once', () => {
    const { d, pending } = dialog({ reduced: true });
    d.show(digestOf(withGif(), '1.0.0', '2.0.0', false)!);
    expect(pending.map((p) => p.file)).toEqual(['a.png']);
  });

  it('releases loads that finish after closing or outside their digest, and everything on closing', async () => {
    const { d, pending, revoked } = dialog();
    const onClose = vi.fn();
    d.show(digestOf(english, '0.12.11', '0.13.0', true)!, onClose);
    pending[0]!.resolve([1]);
    await flush();
    d.showArchive();
    pending[1]!.resolve([2]);
    await flush();
    expect(revoked).toEqual(['blob:2']);
    expect(d.shown).not.toBeNull();
    d.back();
    expect(pending.map((p) => p.file).at(-1)).toBe('main-window.en.png');
    d.close();
    expect(onClose).toHaveBeenCalledOnce();
    expect(revoked).toEqual(['blob:2', 'blob:1']);
    expect([d.open, d.view, d.base]).toEqual([false, 'digest', null]);
    pending[2]!.resolve([3]);
    await flush();
    expect(revoked).toEqual(['blob:2', 'blob:1', 'blob:3']);
    d.close();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('opens a version from the archive and goes back', () => {
    const { d } = dialog();
    d.showRunning('0.19.2');
    expect(d.shown!.versions).toEqual(['0.19.2']);
    d.showArchive();
    d.pick('0.17.0');
    expect([d.view, d.shown!.versions]).toEqual(['version', ['0.17.0']]);
    d.back();
    expect(d.view).toBe('archive');
    d.back();
    expect([d.view, d.shown!.versions]).toEqual(['digest', ['0.19.2']]);
  });
});
