// The what's-new dialog's state (the digest shown, the archive, the loaded media) and the
// automatic check at the main window's start, which remembers the last version seen.
import { compareVersions, digestOf, mediaType, moveOverStart, releaseDigest, runningDigest, type Digest, type Media, type Release } from './changelog';

export const LAST_SEEN_KEY = 'zarvo.whatsNew.tavo.lastSeen';

type SeenStorage = Pick<Storage, 'getItem' | 'setItem'>;

/** The stored version, null when none is stored, undefined when the storage cannot be read. */
export function readLastSeen(storage: SeenStorage | null): string | null | undefined {
  if (!storage) return undefined;
  try {
    return storage.getItem(LAST_SEEN_KEY);
  } catch {
    return undefined;
  }
}

export function storeLastSeen(storage: SeenStorage | null, version: string): void {
  try {
    storage?.setItem(LAST_SEEN_KEY, version);
  } catch {
    // A storage that cannot be written shows the notes again next time; nothing else is lost.
  }
}

export interface AutomaticDeps {
  storage: SeenStorage | null;
  /** Whether this installation moved over from the macOS application. */
  fromSwift: () => Promise<boolean>;
  releases: readonly Release[];
}

/** The digest to show at start for the running version, or null (then the version counts as seen). */
export async function automaticDigest(running: string, deps: AutomaticDeps): Promise<Digest | null> {
  const seen = readLastSeen(deps.storage);
  let start: string;
  let overview = false;
  if (seen === null) {
    const movedOver = await deps.fromSwift().catch(() => false);
    if (!movedOver) {
      storeLastSeen(deps.storage, running);
      return null;
    }
    start = moveOverStart(deps.releases);
    overview = true;
  } else if (seen !== undefined && compareVersions(running, seen) > 0) {
    start = seen;
  } else {
    return null;
  }
  const digest = digestOf(deps.releases, start, running, overview);
  if (digest && (overview || digest.highlights.length > 0)) return digest;
  storeLastSeen(deps.storage, running);
  return null;
}

export type WhatsNewView = 'digest' | 'archive' | 'version';

export interface DialogDeps {
  fetchMedia: (version: string, file: string) => Promise<ArrayLike<number>>;
  releases: () => readonly Release[];
  createUrl: (blob: Blob) => string;
  revokeUrl: (url: string) => void;
  reducedMotion: () => boolean;
}

export const mediaKey = (media: Media) => `${media.version}/${media.file}`;

export class WhatsNewDialog {
  open = $state(false);
  view = $state<WhatsNewView>('digest');
  /** The digest the dialog opened with. */
  base = $state.raw<Digest | null>(null);
  /** A version picked in the archive. */
  picked = $state.raw<Digest | null>(null);
  allOthers = $state(false);
  /** Loaded media by "version/file". */
  urls = $state<Record<string, string>>({});

  readonly #deps: DialogDeps;
  #onClose: (() => void) | null = null;
  #requested = new Set<string>();
  // Counts openings: a load that finishes after its opening ended is released.
  #openings = 0;

  constructor(deps: DialogDeps) {
    this.#deps = deps;
  }

  get shown(): Digest | null {
    return this.view === 'version' ? this.picked : this.base;
  }

  get releases(): readonly Release[] {
    return this.#deps.releases();
  }

  show(digest: Digest, onClose: (() => void) | null = null): void {
    this.#reset();
    this.base = digest;
    this.#onClose = onClose;
    this.open = true;
    this.loadMedia();
  }

  /** The running version's own notes, or the newest release's when it is not listed. */
  showRunning(running: string): void {
    const digest = runningDigest(this.#deps.releases(), running);
    if (digest) this.show(digest);
  }

  showArchive(): void {
    this.view = 'archive';
  }

  pick(version: string): void {
    const digest = releaseDigest(this.#deps.releases(), version);
    if (!digest) return;
    this.picked = digest;
    this.allOthers = false;
    this.view = 'version';
    this.loadMedia();
  }

  back(): void {
    this.allOthers = false;
    this.view = this.view === 'version' ? 'archive' : 'digest';
    if (this.view === 'digest') this.loadMedia();
  }

  close(): void {
    if (!this.open) return;
    const onClose = this.#onClose;
    this.#reset();
    onClose?.();
  }

  /** The hero's and the highlights' media of the digest shown, each requested once. */
  loadMedia(): void {
    const opening = this.#openings;
    for (const media of this.#wanted()) {
      const key = mediaKey(media);
      if (this.#requested.has(key)) continue;
      if (mediaType(media.file) === 'image/gif' && this.#deps.reducedMotion()) continue;
      this.#requested.add(key);
      this.#deps.fetchMedia(media.version, media.file).then(
        (bytes) => {
          const url = this.#deps.createUrl(new Blob([Uint8Array.from(bytes)], { type: mediaType(media.file) }));
          if (opening !== this.#openings || !this.#wanted().some((m) => mediaKey(m) === key)) {
            this.#deps.revokeUrl(url);
            this.#requested.delete(key);
            return;
          }
          this.urls[key] = url;
        },
        () => undefined, // the media stays out
      );
    }
  }

  // The media of the digest on screen: none in the archive or in a closed dialog.
  #wanted(): Media[] {
    const digest = this.shown;
    if (!this.open || this.view === 'archive' || !digest) return [];
    return [digest.hero, ...digest.highlights.map((h) => h.media)].filter((m): m is Media => m !== null);
  }

  urlOf(media: Media | null): string | null {
    return media ? (this.urls[mediaKey(media)] ?? null) : null;
  }

  #reset(): void {
    this.#openings++;
    for (const url of Object.values(this.urls)) this.#deps.revokeUrl(url);
    this.urls = {};
    this.#requested.clear();
    this.open = false;
    this.view = 'digest';
    this.base = null;
    this.picked = null;
    this.allOthers = false;
    this.#onClose = null;
  }
}
