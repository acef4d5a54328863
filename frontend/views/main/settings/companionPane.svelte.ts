// The state of the phone companion pane: the status as last loaded, the pairing offer being
// shown with its one-second tick, and the inline confirmation of an unpairing. The pane draws
// it; the commands and the clock come in, so tests run the same code over fakes.
import { errorText } from '../../../bridge/commands';
import type { CompanionPairingView, CompanionStatus, PairingOffer } from '../../../bridge/types';

export interface CompanionCommands {
  companionStatus(): Promise<CompanionStatus>;
  companionStartPairing(): Promise<PairingOffer>;
  companionRevoke(id: string): Promise<CompanionStatus>;
}

export interface Ticker {
  now(): number; // milliseconds
  every(ms: number, tick: () => void): () => void; // starts a timer; the result stops it
}

export const SYSTEM_TICKER: Ticker = {
  now: () => Date.now(),
  every: (ms, tick) => {
    const id = setInterval(tick, ms);
    return () => clearInterval(id);
  },
};

export type OfferState = 'showing' | 'expired' | 'paired';

const EMPTY_STATUS: CompanionStatus = { enabled: false, listening: false, port: null, error: null, pairings: [], receivedThisSession: 0 };

/** Whole seconds left of the offer at `nowMs`, never below 0. */
export function remainingSeconds(offer: PairingOffer, nowMs: number): number {
  return Math.max(0, offer.expiresAt - Math.floor(nowMs / 1000));
}

/** Minutes and two-digit seconds: "9:05", "0:00". */
export function remainingText(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export function offerState(offer: PairingOffer, status: CompanionStatus | null, nowMs: number): OfferState {
  if (status?.pairings.some((p) => p.id === offer.id && p.state === 'active')) return 'paired';
  return remainingSeconds(offer, nowMs) === 0 ? 'expired' : 'showing';
}

/** The phones listed: all but the offer's own unless it is paired; active ones first, then by
 *  last contact (last seen, else creation), newest first. */
export function listedPhones(pairings: readonly CompanionPairingView[], offer: PairingOffer | null): CompanionPairingView[] {
  const contact = (p: CompanionPairingView) => p.lastSeenAt ?? p.createdAt;
  return pairings
    .filter((p) => !offer || p.id !== offer.id || p.state === 'active')
    .sort((a, b) => Number(b.state === 'active') - Number(a.state === 'active') || contact(b) - contact(a));
}

/** Whether the "not reachable" callout shows: a phone is paired or an offer is out, and no
 *  listener runs. */
export function notReachable(status: CompanionStatus | null, offer: PairingOffer | null): boolean {
  if (!status || status.listening) return false;
  return offer !== null || status.pairings.some((p) => p.state === 'active');
}

/** The pane's date and time: medium date, short time. */
export function contactTime(seconds: number, language: string): string {
  const tag = language === 'de' ? 'de-DE' : 'en-GB';
  return new Intl.DateTimeFormat(tag, { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(seconds * 1000));
}

export class CompanionPaneState {
  status = $state.raw<CompanionStatus | null>(null);
  offer = $state.raw<PairingOffer | null>(null);
  nowMs = $state(0);
  pairing = $state(false);
  pairError = $state<string | null>(null);
  confirming = $state<string | null>(null); // the pairing whose unpairing is asked
  revoking = $state(false);
  confirmError = $state<string | null>(null);
  #stopTick: (() => void) | null = null;
  #loads = 0;

  constructor(
    private readonly api: CompanionCommands,
    private readonly ticker: Ticker = SYSTEM_TICKER,
  ) {
    this.nowMs = ticker.now();
  }

  get offerState(): OfferState | null {
    return this.offer ? offerState(this.offer, this.status, this.nowMs) : null;
  }

  /** A failed load keeps what was shown and shows the failure as the status error. */
  async load(): Promise<void> {
    const seq = ++this.#loads;
    try {
      const status = await this.api.companionStatus();
      if (seq === this.#loads) this.status = status;
    } catch (error) {
      if (seq === this.#loads) this.status = { ...(this.status ?? EMPTY_STATUS), error: errorText(error) };
    }
  }

  async pair(): Promise<void> {
    if (this.pairing) return;
    this.pairing = true;
    this.pairError = null;
    try {
      this.#show(await this.api.companionStartPairing());
    } catch (error) {
      this.pairError = errorText(error);
    } finally {
      this.pairing = false;
    }
    await this.load();
  }

  dropOffer(): void {
    this.offer = null;
    this.#stopTick?.();
    this.#stopTick = null;
  }

  ask(id: string): void {
    this.confirming = id;
    this.confirmError = null;
  }

  cancelAsk(): void {
    this.confirming = null;
    this.confirmError = null;
  }

  /** The returned status replaces the shown one; a failure stays in the confirmation. */
  async revoke(id: string): Promise<void> {
    if (this.revoking) return;
    this.revoking = true;
    this.confirmError = null;
    try {
      const status = await this.api.companionRevoke(id);
      ++this.#loads;
      this.status = status;
      if (this.offer?.id === id) this.dropOffer();
      this.confirming = null;
    } catch (error) {
      this.confirmError = errorText(error);
    } finally {
      this.revoking = false;
    }
  }

  dispose(): void {
    this.dropOffer();
  }

  #show(offer: PairingOffer): void {
    this.dropOffer();
    this.offer = offer;
    this.nowMs = this.ticker.now();
    this.#stopTick = this.ticker.every(1000, () => {
      this.nowMs = this.ticker.now();
      void this.load();
    });
  }
}
