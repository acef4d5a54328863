// The main window's navigation store: which page shows, where "back" leads, and the
// unsaved-changes gate that every navigation request passes.
import { DEFAULT_PANE } from './settings/paneCatalogue';
import { initialRoute, type KundenTarget, type MainPage } from './routes';

export type NavRequest =
  | { kind: 'page'; page: MainPage; pane?: string | null; section?: string | null }
  | { kind: 'kunden'; target: KundenTarget }
  | { kind: 'close' };

export type GateAnswer = 'save' | 'discard' | 'cancel';

export interface EntriesPreset {
  chip?: string;
  period?: string;
  query?: string;
  clientId?: string | null;
  bucket?: { start: string; granularity: string; label?: string } | null;
  entryId?: string | null;
}

export interface NavDeps {
  /** The three-way question; resolves with the user's answer. */
  askUnsaved: () => Promise<GateAnswer>;
  setNativeDirty: (dirty: boolean) => Promise<unknown>;
  closeWindow: () => Promise<unknown>;
  storage?: Pick<Storage, 'getItem' | 'setItem'> | null;
}

export const SIDEBAR_KEY = 'tavo.sidebarCollapsed';

function readCollapsed(storage: NavDeps['storage']): boolean {
  try {
    return storage?.getItem(SIDEBAR_KEY) === '1';
  } catch {
    return false;
  }
}

export class MainNav {
  page = $state<MainPage>('heute');
  pane = $state(DEFAULT_PANE);
  section = $state<string | null>(null);
  previous = $state<MainPage>('heute');
  epoch = $state(0);
  sidebarCollapsed = $state(false);
  settingsSidebarOpen = $state(false);
  pending = $state.raw<NavRequest | null>(null);
  questionOpen = $state(false);
  entriesRequest = $state.raw<(EntriesPreset & { seq: number }) | null>(null);
  kunden = $state.raw<KundenTarget>({ kind: 'list' });
  meetingsOpen = $state(false);
  reviewOpen = $state(false);
  reviewOffset = $state(0);
  saveHandler: (() => Promise<boolean>) | null = null;

  readonly sidebarShownCollapsed = $derived(
    this.page === 'einstellungen' ? !this.settingsSidebarOpen : this.sidebarCollapsed,
  );

  #dirty = $state(false);
  #deps: NavDeps;
  #seq = 0;

  constructor(deps: NavDeps, search = '') {
    this.#deps = deps;
    const route = initialRoute(search);
    this.page = route.page;
    this.pane = route.pane;
    this.section = route.section;
    this.previous = route.previous;
    this.reviewOpen = route.reviewOpen;
    this.sidebarCollapsed = readCollapsed(deps.storage);
  }

  get dirty(): boolean {
    return this.#dirty;
  }

  set dirty(value: boolean) {
    if (value === this.#dirty) return;
    this.#dirty = value;
    this.#deps.setNativeDirty(value).catch(() => undefined);
  }

  go(page: MainPage): void {
    if (page === 'kunden' && this.page === 'kunden' && this.kunden.kind !== 'list') {
      this.openKunden({ kind: 'list' });
      return;
    }
    if (page === this.page && page !== 'einstellungen') return;
    this.request({ kind: 'page', page });
  }

  openSettings(pane?: string | null, section?: string | null): void {
    this.request({ kind: 'page', page: 'einstellungen', pane, section });
  }

  openKunden(target: KundenTarget): void {
    this.request({ kind: 'kunden', target });
  }

  openEntries(chip: string): void {
    this.openEntriesFor({ chip, period: 'allTime' });
  }

  openEntriesFor(preset: EntriesPreset): void {
    this.#seq += 1;
    this.entriesRequest = { ...preset, seq: this.#seq };
    if (this.page !== 'eintraege') this.go('eintraege');
  }

  openMeetings(): void {
    if (this.page !== 'heute') this.go('heute');
    this.reviewOpen = false;
    this.meetingsOpen = true;
  }

  closeMeetings(): void {
    this.meetingsOpen = false;
  }

  openReview(offset = 0): void {
    if (this.page !== 'heute') this.go('heute');
    this.meetingsOpen = false;
    const whole = Math.trunc(Number.isFinite(offset) ? offset : 0);
    this.reviewOffset = Math.min(0, whole) || 0;
    this.reviewOpen = true;
  }

  closeReview(): void {
    this.reviewOpen = false;
  }

  back(): void {
    this.go(this.previous);
  }

  toggleSidebar(): void {
    if (this.page === 'einstellungen') {
      this.settingsSidebarOpen = !this.settingsSidebarOpen;
      return;
    }
    this.sidebarCollapsed = !this.sidebarCollapsed;
    try {
      this.#deps.storage?.setItem(SIDEBAR_KEY, this.sidebarCollapsed ? '1' : '0');
    } catch {
      // A write that fails leaves the stored value as it was.
    }
  }

  request(request: NavRequest): void {
    if (!this.#dirty) {
      this.pending = null;
      this.apply(request);
      return;
    }
    this.pending = request;
    if (this.questionOpen) return;
    this.questionOpen = true;
    void this.#deps.askUnsaved().then(async (answer) => {
      this.questionOpen = false;
      if (answer === 'save') {
        const handler = this.saveHandler;
        let ok = false;
        try {
          ok = handler ? await handler() : false;
        } catch {
          ok = false;
        }
        this.handleSaveResult(ok);
      } else if (answer === 'discard') {
        this.dirty = false;
        this.#applyPending();
      } else {
        this.pending = null;
      }
    });
  }

  handleSaveResult(ok: boolean): void {
    if (!ok) {
      this.pending = null;
      return;
    }
    this.dirty = false;
    this.#applyPending();
  }

  #applyPending(): void {
    const next = this.pending;
    this.pending = null;
    if (next) this.apply(next);
  }

  apply(request: NavRequest): void {
    switch (request.kind) {
      case 'close':
        this.close();
        return;
      case 'kunden':
        this.kunden = request.target;
        if (this.page !== 'kunden') {
          if (this.page !== 'einstellungen') this.previous = this.page;
          this.page = 'kunden';
        }
        this.epoch += 1;
        return;
      case 'page': {
        this.meetingsOpen = false;
        this.reviewOpen = false;
        if (request.page === 'einstellungen') {
          if (request.pane) this.pane = request.pane;
          this.section = request.section ?? null;
          if (this.page !== 'einstellungen') this.settingsSidebarOpen = false;
        }
        if (request.page === 'kunden') this.kunden = { kind: 'list' };
        if (this.page !== 'einstellungen') this.previous = this.page;
        this.page = request.page;
        this.epoch += 1;
      }
    }
  }

  close(): void {
    this.#deps.closeWindow().catch(() => undefined);
  }
}
