// The snapshot store: the one reactive state object of a page. It holds the latest snapshot
// (newer revisions only), the page clock, the panel's open and hide payloads and the start-up
// error, and gives the live minutes and amounts of running timers.
import { setLanguage, setLocalePreferences } from '../kit/i18n/locale.svelte';
import { commands, errorText } from './commands';
import { onPanelHidden, onPanelShown, onSnapshot } from './events';
import { isNewer, liveEarnings, liveMinutes, nextTickDelay } from './live';
import type { AppSnapshot, LiveTotal, PanelHidden, PanelShown, RunningTimer } from './types';

export class SnapshotStore {
  snapshot = $state.raw<AppSnapshot | null>(null);
  now = $state(Date.now());
  panelShown = $state.raw<PanelShown | null>(null);
  panelHidden = $state.raw<PanelHidden | null>(null);
  startError = $state<string | null>(null);

  readonly settings = $derived(this.snapshot?.settings ?? null);
  readonly peluInstalled = $derived(this.snapshot?.suite?.peluInstalled ?? false);
  readonly ranvoInstalled = $derived(this.snapshot?.suite?.ranvoInstalled ?? false);
  readonly timers = $derived<RunningTimer[]>(this.snapshot?.timers ?? []);
  readonly currentTimer = $derived<RunningTimer | null>(this.timers[this.timers.length - 1] ?? null);
  readonly appBuild = $derived(this.snapshot?.appBuild ?? '—');
  readonly currencyCode = $derived(this.snapshot?.currencyCode ?? 'EUR');

  #started = false;
  #clock: ReturnType<typeof setTimeout> | null = null;
  #clockSource: () => number;

  constructor(clock: () => number = () => Date.now()) {
    this.#clockSource = clock;
    this.now = clock();
  }

  /** Starts the store once per page; later calls do nothing. */
  start(): void {
    if (this.#started) return;
    this.#started = true;
    void this.#subscribe().then(() => this.#firstSnapshot());
    this.#tick();
  }

  async #subscribe(): Promise<void> {
    // One after the other, so the order of registrations is fixed.
    await onSnapshot((s) => this.apply(s)).catch(() => undefined);
    await onPanelShown((p) => (this.panelShown = p)).catch(() => undefined);
    await onPanelHidden((p) => (this.panelHidden = p)).catch(() => undefined);
  }

  async #firstSnapshot(): Promise<void> {
    try {
      this.apply(await commands.getSnapshot());
    } catch (error) {
      if (!this.snapshot) this.startError = errorText(error);
    }
  }

  /** The start-up error screen's retry: a new request, its failure replaces the details. */
  async retry(): Promise<void> {
    try {
      this.apply(await commands.getSnapshot());
      this.startError = null;
    } catch (error) {
      this.startError = errorText(error);
    }
  }

  #tick(): void {
    this.now = this.#clockSource();
    this.#clock = setTimeout(() => this.#tick(), nextTickDelay(this.now));
  }

  /** Stops the clock (tests); a page's store lives as long as the page. */
  stopClock(): void {
    if (this.#clock !== null) clearTimeout(this.#clock);
    this.#clock = null;
  }

  apply(next: AppSnapshot | null | undefined): void {
    if (!next || typeof next !== 'object') return;
    if (!isNewer(this.snapshot, next)) return;
    this.snapshot = next;
    setLanguage(next.settings?.language ?? null);
    const shell = next.shell;
    if (shell) setLocalePreferences(shell.locale ?? null, shell.firstWeekday, shell.hourCycle);
  }

  minutes(total: LiveTotal | null | undefined): number {
    return liveMinutes(total, this.now);
  }

  earnings(total: LiveTotal | null | undefined): number {
    return liveEarnings(total, this.now);
  }
}

/** The page's one store. */
export const store = new SnapshotStore();
