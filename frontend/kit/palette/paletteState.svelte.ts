// The palette's state: the open flag, the query, the sources' items and remote answers, the
// selection and the intent flow. Every asynchronous answer carries the generation it belongs to
// (the opening, the query text, the intent request) and is dropped once a newer one started.
import { kitText } from '../i18n/locale.svelte';
import { buildGroups, readRecent, rememberRecent, writeRecent } from './paletteGroups';
import { meaningfulWordCount, parseQuery, type PaletteGroup, type PaletteItem, type PaletteSource } from './paletteModel';
import {
  availabilityLine,
  MAX_CHOICES,
  proposalMeta,
  withOption,
  type IntentAvailability,
  type IntentProposal,
  type IntentState,
} from './intent';

export const REMOTE_WAIT_MS = 120;
export const REQUEST_ROW_ID = 'intent:request';

export interface PaletteDeps {
  sources: () => readonly PaletteSource[];
  storage: Pick<Storage, 'getItem' | 'setItem'> | null;
  /** The rows offered when a text finds nothing. */
  fallback: (text: string) => PaletteItem[];
  availability?: () => Promise<IntentAvailability>;
  resolve?: (sentence: string) => Promise<IntentProposal[]>;
  runProposal: (proposal: IntentProposal) => unknown;
  canAdjust: (proposal: IntentProposal) => boolean;
  adjust: (proposal: IntentProposal) => unknown;
  appName: (app: string) => string;
  /** Where an AI model is set up, for the request row of an unusable availability. */
  modelSettings: () => string;
  later?: (fn: () => void, ms: number) => () => void;
  /** Told when the palette closes itself (Escape, the backdrop, a run row). */
  onClose?: () => void;
}

interface RemoteAnswer {
  text: string;
  items: readonly PaletteItem[];
}

const defaultLater = (fn: () => void, ms: number) => {
  const id = setTimeout(fn, ms);
  return () => clearTimeout(id);
};

export class PaletteState {
  isOpen = $state(false);
  query = $state('');
  loading = $state(0);
  items = $state.raw<ReadonlyMap<string, readonly PaletteItem[]>>(new Map());
  remote = $state.raw<ReadonlyMap<string, RemoteAnswer>>(new Map());
  failed = $state.raw<string[]>([]);
  intent = $state.raw<IntentState>({ kind: 'list' });
  availability = $state.raw<IntentAvailability | null>(null);
  recent = $state.raw<string[]>([]);
  #selectedId = $state<string | null>(null);
  #selectedIndex = $state(0);

  #deps: PaletteDeps;
  #opening = 0;
  #queryGen = 0;
  #intentGen = 0;
  #cancelWait: (() => void) | null = null;

  constructor(deps: PaletteDeps) {
    this.#deps = deps;
  }

  readonly parsed = $derived(parseQuery(this.query));

  readonly requestGroup = $derived.by<PaletteGroup | null>(() => {
    const a = this.availability;
    if (!a || this.intent.kind !== 'list' || this.intent.notice || meaningfulWordCount(this.parsed.text) < 3) return null;
    const line = availabilityLine(a, this.#deps.modelSettings());
    const row: PaletteItem = {
      id: REQUEST_ROW_ID,
      title: kitText('palette.intent.row'),
      meta: line.text,
      glyph: '→',
      disabled: !line.usable,
      enterLabel: kitText('palette.intent.fetch'),
      run: () => this.requestProposal(),
    };
    return { id: 'intent', label: kitText('palette.intent.group'), kind: 'intent', items: [row] };
  });

  readonly hitGroups = $derived.by(() =>
    buildGroups({
      sources: this.#deps.sources(),
      items: this.items,
      remote: this.remote,
      text: this.parsed.text,
      commandsOnly: this.parsed.commandsOnly,
      recent: this.recent,
      recentLabel: kitText('palette.recent'),
    }),
  );

  readonly noHits = $derived(this.parsed.text !== '' && this.hitGroups.length === 0 && this.loading === 0);

  readonly groups = $derived.by<PaletteGroup[]>(() => {
    const intent = this.intent;
    if (intent.kind === 'choose') {
      const items = intent.proposals.map((p, i): PaletteItem => ({
        id: `intent:choice:${i}`,
        title: p.title,
        meta: proposalMeta(p, this.#deps.appName(p.app)),
        glyph: '→',
        enterLabel: kitText('palette.intent.pick'),
        run: () => this.pick(p),
      }));
      return [{ id: 'intent-choices', label: kitText('palette.intent.choices'), kind: 'intent', items }];
    }
    if (intent.kind !== 'list') return [];
    const request = this.requestGroup ? [this.requestGroup] : [];
    if (!this.noHits) return [...this.hitGroups, ...request];
    const fallback = this.#deps.fallback(this.parsed.text);
    return [...request, { id: 'fallback', label: kitText('picker.actions'), kind: 'fallback', items: fallback }];
  });

  readonly rows = $derived(this.groups.flatMap((g) => g.items));

  readonly selected = $derived.by(() => {
    const rows = this.rows;
    if (rows.length === 0) return -1;
    const byId = rows.findIndex((r) => r.id === this.#selectedId);
    return byId >= 0 ? byId : Math.min(this.#selectedIndex, rows.length - 1);
  });

  readonly selectedItem = $derived(this.selected >= 0 ? (this.rows[this.selected] ?? null) : null);

  open(): void {
    const opening = ++this.#opening;
    this.isOpen = true;
    this.query = '';
    this.#cancelRemote();
    this.#intentGen++;
    this.intent = { kind: 'list' };
    this.items = new Map();
    this.remote = new Map();
    this.failed = [];
    this.availability = null;
    this.recent = readRecent(this.#deps.storage);
    this.select(0);
    const sources = this.#deps.sources();
    this.loading = sources.length;
    for (const source of sources) void this.#load(opening, source);
    void this.#deps.availability?.().then(
      (a) => {
        if (opening === this.#opening) this.availability = a;
      },
      () => undefined,
    );
  }

  close(): void {
    this.#opening++;
    this.#intentGen++;
    this.#cancelRemote();
    if (!this.isOpen) return;
    this.isOpen = false;
    this.#deps.onClose?.();
  }

  async #load(opening: number, source: PaletteSource): Promise<void> {
    try {
      const items = await source.load();
      if (opening !== this.#opening) return;
      this.#setItems(source.id, items, false);
    } catch {
      if (opening !== this.#opening) return;
      this.failed = [...this.failed, source.label];
      this.loading--;
      return;
    }
    this.loading--;
    if (!source.reload) return;
    try {
      const again = await source.reload();
      if (opening === this.#opening && again.length > 0) this.#setItems(source.id, again, true);
    } catch {
      // The first items stay.
    }
  }

  /** A first load leaves the selection to the user's last move; a reload keeps its item. */
  #setItems(sourceId: string, items: readonly PaletteItem[], keep: boolean): void {
    if (keep) this.#keepSelection();
    const next = new Map(this.items);
    next.set(sourceId, items);
    this.items = next;
  }

  /** Keeps the selection on the same item id across a change of rows. */
  #keepSelection(): void {
    const item = this.selectedItem;
    this.#selectedId = item?.id ?? null;
    this.#selectedIndex = Math.max(0, this.selected);
  }

  select(index: number): void {
    this.#selectedIndex = index;
    this.#selectedId = this.rows[index]?.id ?? null;
  }

  move(delta: number): void {
    const n = this.rows.length;
    if (n === 0) return;
    this.select((((this.selected + delta) % n) + n) % n);
  }

  setQuery(raw: string): void {
    this.query = raw;
    this.select(0);
    this.#selectedId = null;
    this.#cancelRemote();
    const gen = ++this.#queryGen;
    const { text, commandsOnly } = this.parsed;
    if (text === '' || commandsOnly) return;
    const opening = this.#opening;
    const later = this.#deps.later ?? defaultLater;
    this.#cancelWait = later(() => {
      this.#cancelWait = null;
      for (const source of this.#deps.sources()) {
        if (!source.query) continue;
        source.query(text).then(
          (items) => {
            if (gen !== this.#queryGen || opening !== this.#opening) return;
            this.#keepSelection();
            const next = new Map(this.remote);
            next.set(source.id, { text, items });
            this.remote = next;
          },
          () => undefined,
        );
      }
    }, REMOTE_WAIT_MS);
  }

  #cancelRemote(): void {
    this.#cancelWait?.();
    this.#cancelWait = null;
  }

  /** Runs a row: the request row and proposals in place, any other after the palette closed. */
  run(item: PaletteItem | null, secondary = false): void {
    if (!item || item.disabled) return;
    if (item.id.startsWith('intent:')) {
      item.run();
      return;
    }
    const action = secondary ? item.secondary?.run : item.run;
    if (!action) return;
    this.close();
    if (!item.id.startsWith('fallback:')) {
      this.recent = rememberRecent(this.recent, item.id);
      writeRecent(this.#deps.storage, this.recent);
    }
    action();
  }

  requestProposal(): void {
    const resolve = this.#deps.resolve;
    const text = this.parsed.text;
    if (!resolve) return;
    const gen = ++this.#intentGen;
    this.intent = { kind: 'loading', text };
    resolve(text).then(
      (proposals) => {
        if (gen !== this.#intentGen) return;
        if (proposals.length === 0) this.intent = { kind: 'list', notice: 'none' };
        else if (proposals.length === 1) this.intent = { kind: 'confirm', text, proposal: proposals[0] as IntentProposal, choices: proposals };
        else this.intent = { kind: 'choose', text, proposals: proposals.slice(0, MAX_CHOICES) };
        this.select(0);
      },
      () => {
        if (gen !== this.#intentGen) return;
        this.intent = { kind: 'list', notice: 'failed' };
        this.select(0);
      },
    );
  }

  pick(proposal: IntentProposal): void {
    const intent = this.intent;
    if (intent.kind !== 'choose') return;
    this.intent = { kind: 'confirm', text: intent.text, proposal, choices: intent.proposals };
  }

  chooseOption(factId: string, value: string): void {
    const intent = this.intent;
    if (intent.kind !== 'confirm') return;
    const proposal = withOption(intent.proposal, factId, value);
    const choices = intent.choices.map((c) => (c === intent.proposal ? proposal : c));
    this.intent = { ...intent, proposal, choices };
  }

  /** Escape and Back: out of a proposal, else closing in the list. */
  back(): void {
    const intent = this.intent;
    this.#intentGen++;
    if (intent.kind === 'list') {
      this.close();
      return;
    }
    if (intent.kind === 'confirm' && intent.choices.length > 1) {
      this.intent = { kind: 'choose', text: intent.text, proposals: intent.choices };
      this.select(Math.max(0, intent.choices.indexOf(intent.proposal)));
      return;
    }
    this.intent = { kind: 'list' };
    const at = this.rows.findIndex((r) => r.id === REQUEST_ROW_ID);
    this.select(Math.max(0, at));
  }

  runProposal(): void {
    const intent = this.intent;
    if (intent.kind !== 'confirm') return;
    this.close();
    this.#deps.runProposal(intent.proposal);
  }

  adjustProposal(): void {
    const intent = this.intent;
    if (intent.kind !== 'confirm' || !this.#deps.canAdjust(intent.proposal)) return;
    this.close();
    this.#deps.adjust(intent.proposal);
  }

  /** Mod+Enter: runs the proposal, or the selected row's secondary action. */
  primary(): void {
    if (this.intent.kind === 'confirm') this.runProposal();
    else if (this.intent.kind === 'list') this.run(this.selectedItem, true);
  }

  /** Enter without Ctrl, Command or Alt. */
  enter(): void {
    if (this.intent.kind === 'confirm') this.runProposal();
    else if (this.intent.kind !== 'loading') this.run(this.selectedItem);
  }

  canAdjust(proposal: IntentProposal): boolean {
    return this.#deps.canAdjust(proposal);
  }

  appName(app: string): string {
    return this.#deps.appName(app);
  }
}
