// The update state of the main window, shared by the About pane: check, download and install
// as steps of which one runs at a time, the offer they work on, the download's progress, and
// the status line, meter and action the pane shows.
import type { UpdateCheck, UpdateProgressPayload } from '../../../bridge/wire.gen';

export type UpdateStep = 'check' | 'download' | 'install';

export interface UpdateOffer {
  version: string;
  notes: string | null;
}

export type UpdatePhase =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'upToDate'; message: string | null }
  | { kind: 'available'; offer: UpdateOffer }
  | { kind: 'downloading'; offer: UpdateOffer }
  | { kind: 'downloaded'; offer: UpdateOffer }
  | { kind: 'installing'; offer: UpdateOffer }
  | { kind: 'failed'; step: UpdateStep; message: string | null; offer: UpdateOffer | null };

export type UpdateProgress = UpdateProgressPayload;

export interface UpdateDeps {
  check(): Promise<UpdateCheck>;
  download(): Promise<string | null>;
  /** The install action: false when it was not allowed (nothing happened). */
  install(): Promise<boolean>;
  /** Subscribes to "zarvo://update-progress". */
  subscribeProgress(handler: (progress: UpdateProgress) => void): Promise<unknown>;
  /** The rejection's text. */
  errorText(error: unknown): string;
}

const trimmedOrNull = (text: string | null | undefined): string | null => {
  const trimmed = (text ?? '').trim();
  return trimmed === '' ? null : trimmed;
};

const offerOf = (phase: UpdatePhase): UpdateOffer | null => ('offer' in phase ? phase.offer : null);

export class UpdateState {
  phase = $state.raw<UpdatePhase>({ kind: 'idle' });
  progress = $state.raw<UpdateProgress | null>(null);

  #deps: UpdateDeps;
  #subscribed = false;

  constructor(deps: UpdateDeps) {
    this.#deps = deps;
  }

  get running(): boolean {
    const k = this.phase.kind;
    return k === 'checking' || k === 'downloading' || k === 'installing';
  }

  get canDownload(): boolean {
    const p = this.phase;
    return p.kind === 'available' || (p.kind === 'failed' && p.step === 'download' && p.offer !== null);
  }

  get canInstall(): boolean {
    const p = this.phase;
    return p.kind === 'downloaded' || (p.kind === 'failed' && p.step === 'install' && p.offer !== null);
  }

  get offer(): UpdateOffer | null {
    return offerOf(this.phase);
  }

  /** The shell's newest known version offers itself while nothing else is shown. */
  seed(version: string | null | undefined): void {
    if (!version) return;
    const k = this.phase.kind;
    if (k === 'idle' || k === 'upToDate') this.phase = { kind: 'available', offer: { version, notes: null } };
  }

  async check(): Promise<void> {
    if (this.running) return;
    this.#subscribe();
    this.phase = { kind: 'checking' };
    try {
      const result = await this.#deps.check();
      this.phase =
        result.available && result.version
          ? { kind: 'available', offer: { version: result.version, notes: trimmedOrNull(result.notes) } }
          : { kind: 'upToDate', message: trimmedOrNull(result.message) };
    } catch (error) {
      this.phase = { kind: 'failed', step: 'check', message: trimmedOrNull(this.#deps.errorText(error)), offer: null };
    }
    this.#endStep();
  }

  async download(): Promise<void> {
    if (this.running || !this.canDownload) return;
    let offer = offerOf(this.phase)!;
    this.#subscribe();
    this.progress = null;
    this.phase = { kind: 'downloading', offer };
    try {
      const version = await this.#deps.download();
      if (version && version !== offer.version) offer = { version, notes: null };
      this.phase = { kind: 'downloaded', offer };
    } catch (error) {
      this.phase = { kind: 'failed', step: 'download', message: trimmedOrNull(this.#deps.errorText(error)), offer };
    }
    this.#endStep();
  }

  async install(): Promise<void> {
    if (this.running || !this.canInstall) return;
    const before = this.phase;
    const offer = offerOf(before)!;
    this.#subscribe();
    this.phase = { kind: 'installing', offer };
    try {
      if (!(await this.#deps.install())) this.phase = before;
    } catch (error) {
      this.phase = { kind: 'failed', step: 'install', message: trimmedOrNull(this.#deps.errorText(error)), offer };
    }
    this.#endStep();
  }

  /** Downloads first when that is the next step, and installs what that gave. */
  async installNow(): Promise<void> {
    if (this.running) return;
    if (this.canDownload) {
      const version = offerOf(this.phase)!.version;
      await this.download();
      if (this.phase.kind !== 'downloaded' || this.phase.offer.version !== version) return;
    }
    await this.install();
  }

  #subscribe(): void {
    if (this.#subscribed) return;
    this.#subscribed = true;
    void this.#deps.subscribeProgress((progress) => {
      this.progress = progress;
    });
  }

  #endStep(): void {
    if (this.phase.kind !== 'installing') this.progress = null;
  }
}

export interface UpdateStatus {
  key: string | null;
  /** A text given by the native side, shown in place of the key's. */
  message: string | null;
  version: string | null;
  error: boolean;
  action: 'download' | 'install' | null;
}

/** What the pane's status line says and which step its button runs. */
export function updateStatus(phase: UpdatePhase): UpdateStatus {
  const none = { message: null, version: null, error: false, action: null } as const;
  switch (phase.kind) {
    case 'idle':
      return { ...none, key: null };
    case 'checking':
      return { ...none, key: 'updates.checking' };
    case 'upToDate':
      return { ...none, key: 'updates.upToDate', message: phase.message };
    case 'available':
    case 'downloading':
      return { ...none, key: 'updates.available', version: phase.offer.version, action: 'download' };
    case 'downloaded':
    case 'installing':
      return { ...none, key: 'updates.downloaded', version: phase.offer.version, action: 'install' };
    case 'failed':
      return {
        key: 'updates.failed',
        message: phase.message,
        version: phase.offer?.version ?? null,
        error: true,
        action: phase.step === 'check' ? null : phase.step,
      };
  }
}

/** The meter's share in whole percent: full while installing; none without a known total. */
export function progressPercent(progress: UpdateProgress | null): number | null {
  if (!progress) return null;
  if (progress.installing) return 100;
  if (!progress.total) return null;
  return Math.round(Math.min(1, progress.downloaded / progress.total) * 100);
}
