// The state of the panel's main view apart from its markup: which sections are open (kept in
// the page's local storage), the day the strip shows, the month of the clients list, and the
// view's commands, so its components only render and forward.
import type { CommandApi } from '../../../bridge/commands';
import type { AppSnapshot, BackfillProposal, DayTimeline } from '../../../bridge/types';
import { localDate, type Period } from '../../../kit/i18n/dates';
import { SECTION_KEY, periodArguments, readSections, type SectionMemory } from './mainModel';

type Commands = Pick<
  CommandApi,
  'getDayTimeline' | 'panelSetPeriod' | 'prepareBackfill' | 'panelSetHold' | 'openMainWindow' | 'onboardingReopenSetup' | 'getSnapshot'
>;

const ignore = () => undefined;

function pageStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export class PanelMainState {
  sections = $state<SectionMemory>({ running: true, sugg: true, clients: true });
  /** 0 for today, -1 for yesterday, … */
  dayOffset = $state(0);
  /** The timeline of another day than today, once loaded. */
  otherDay = $state.raw<DayTimeline | null>(null);
  otherFailed = $state(false);
  chosenMonth = $state<Period | null>(null);

  #commands: Commands;
  #storage: Storage | null;

  constructor(commands: Commands, storage: Storage | null = pageStorage()) {
    this.#commands = commands;
    this.#storage = storage;
    this.sections = readSections(this.#read());
  }

  toggleSection(key: keyof SectionMemory): void {
    this.sections = { ...this.sections, [key]: !this.sections[key] };
    try {
      this.#storage?.setItem(SECTION_KEY, JSON.stringify(this.sections));
    } catch {
      // A full or refused storage only loses the memory.
    }
  }

  moveDay(step: number): void {
    this.dayOffset = Math.min(0, this.dayOffset + step);
    this.otherFailed = false;
  }

  /** Loads the shown day when it is not today; an answer for a day no longer shown is dropped. */
  loadDay(): void {
    const offset = this.dayOffset;
    if (offset === 0) return;
    this.#commands.getDayTimeline(offset).then(
      (timeline) => {
        if (this.dayOffset !== offset) return;
        this.otherDay = timeline;
        this.otherFailed = false;
      },
      () => {
        if (this.dayOffset === offset) this.otherFailed = true;
      },
    );
  }

  /** The shown day's timeline: today's from the snapshot, another's once loaded. */
  day(today: DayTimeline | null | undefined): DayTimeline | null {
    if (this.dayOffset === 0) return today ?? null;
    return this.otherDay?.dayOffset === this.dayOffset ? this.otherDay : null;
  }

  /** The month of the clients list: the current one while the period follows it. */
  month(period: string | undefined, now: number): Period {
    const today = localDate(now);
    return period === 'thisMonth' || !this.chosenMonth ? { unit: 'month', year: today.y, index: today.m } : this.chosenMonth;
  }

  chooseMonth(p: Period, now: number): void {
    if (p.unit !== 'month') return;
    this.chosenMonth = p;
    const [period, start, end] = periodArguments(p, localDate(now));
    this.#commands.panelSetPeriod(period, start, end).catch(() => undefined);
  }

  /** The proposal for a free span of the strip, or null when none could be made. */
  async proposeSpan(start: Date, end: Date): Promise<BackfillProposal | null> {
    try {
      return await this.#commands.prepareBackfill(start.toISOString(), end.toISOString());
    } catch {
      return null;
    }
  }

  /** While the strip is dragged the panel stays open. */
  holdForDrag(dragging: boolean): void {
    this.#commands.panelSetHold('drag', dragging).catch(ignore);
  }

  openPalette(): void {
    this.#commands.openMainWindow(null, 'palette').catch(ignore);
  }

  /** After the onboarding a first client is made in its set-up, opened again; before, on the clients page. */
  addClient(onboardingCompleted: boolean): void {
    if (onboardingCompleted) this.#commands.onboardingReopenSetup().catch(ignore);
    else this.#commands.openMainWindow('kunden', 'newclient').catch(ignore);
  }

  /** A fresh snapshot after the clients failed to load, or null when that fails too. */
  async reload(): Promise<AppSnapshot | null> {
    try {
      return await this.#commands.getSnapshot();
    } catch {
      return null;
    }
  }

  #read(): string | null {
    try {
      return this.#storage?.getItem(SECTION_KEY) ?? null;
    } catch {
      return null;
    }
  }
}
