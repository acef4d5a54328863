// The start and stop flows of timers, shared by the main window's pages, its sidebar, the
// palette and the panel.
import { errorText } from '../../bridge/commands';
import type { CommandApi } from '../../bridge/commands';
import type { AppSnapshot, RunningTimer, StartTimerRequest, Suggestion } from '../../bridge/types';
import { uiText } from '../../kit/i18n/locale.svelte';
import type { ToastText } from '../../kit/layers/dialogService.svelte';

export interface StartOptions {
  parallel?: boolean;
  description?: string | null;
  backdateToUntracked?: boolean;
  source?: StartTimerRequest['source'];
}

export type StartChoice = 'replace' | 'parallel' | 'cancel';

export interface TimerFlowDeps {
  commands: Pick<CommandApi, 'startTimer' | 'stopTimer' | 'stopAllTimers' | 'ensureInternalProject'>;
  timers: () => readonly RunningTimer[];
  snapshot: () => AppSnapshot | null;
  /** Asks whether to replace the running timers or run beside them. */
  askStart: (runningCount: number, projectName: string) => Promise<StartChoice>;
  toast: (message: ToastText) => void;
}

export function timerErrorText(key: 'timer.error.startFailed' | 'timer.error.saveFailed', error: unknown): string {
  return `${uiText('timer.error.title')} — ${uiText(key, errorText(error))}`;
}

export class TimerFlows {
  starting = $state(false);
  #deps: TimerFlowDeps;

  constructor(deps: TimerFlowDeps) {
    this.#deps = deps;
  }

  async startProject(projectId: string, projectName: string, options: StartOptions = {}): Promise<boolean> {
    if (this.starting) return false;
    this.starting = true;
    try {
      const running = this.#deps.timers().length;
      let mode: 'replace' | 'parallel' = options.parallel ? 'parallel' : 'replace';
      if (!options.parallel && running > 0) {
        const choice = await this.#deps.askStart(running, projectName);
        if (choice === 'cancel') return false;
        mode = choice;
      }
      await this.#deps.commands.startTimer({
        projectId,
        description: options.description ?? null,
        mode,
        backdateToUntracked: running === 0 && Boolean(options.backdateToUntracked),
        source: options.source ?? 'panel',
      });
      return true;
    } catch (error) {
      this.#deps.toast(() => timerErrorText('timer.error.startFailed', error));
      return false;
    } finally {
      this.starting = false;
    }
  }

  /** Stops the running timers and starts the project, without asking. */
  async switchToProject(projectId: string): Promise<boolean> {
    if (this.starting) return false;
    this.starting = true;
    try {
      await this.#deps.commands.startTimer({ projectId, description: null, mode: 'replace', backdateToUntracked: false, source: 'panel' });
      return true;
    } catch (error) {
      this.#deps.toast(() => timerErrorText('timer.error.startFailed', error));
      return false;
    } finally {
      this.starting = false;
    }
  }

  async startInternal(): Promise<boolean> {
    let project: { id: string; name: string };
    try {
      project = await this.#deps.commands.ensureInternalProject();
    } catch (error) {
      this.#deps.toast(() => timerErrorText('timer.error.startFailed', error));
      return false;
    }
    return this.startProject(project.id, project.name, { source: 'panel' });
  }

  startSuggestion(suggestion: Suggestion, parallel = false): Promise<boolean> {
    return this.startProject(suggestion.projectId, suggestion.projectName, {
      parallel,
      source: 'suggestion',
      backdateToUntracked: this.#deps.snapshot()?.untracked != null,
    });
  }

  startChip(chip: Suggestion, parallel = false): Promise<boolean> {
    return this.startProject(chip.projectId, chip.projectName, { parallel, source: 'chip' });
  }

  async stopTimerFlow(entryId: string): Promise<boolean> {
    try {
      await this.#deps.commands.stopTimer(entryId);
      return true;
    } catch (error) {
      this.#deps.toast(() => timerErrorText('timer.error.saveFailed', error));
      return false;
    }
  }

  async stopTimersFlow(entryIds: readonly string[]): Promise<boolean> {
    let ok = true;
    for (const id of entryIds) ok = (await this.stopTimerFlow(id)) && ok;
    return ok;
  }

  async stopAllFlow(): Promise<boolean> {
    try {
      await this.#deps.commands.stopAllTimers();
      return true;
    } catch (error) {
      this.#deps.toast(() => timerErrorText('timer.error.saveFailed', error));
      return false;
    }
  }
}

/** A timer's title: its description, else its project name, else the unknown-project text. */
export function timerTitle(timer: Pick<RunningTimer, 'description' | 'projectName'>): string {
  const description = (timer.description ?? '').trim();
  if (description) return description;
  if (timer.projectName) return timer.projectName;
  return uiText('menubar.project.unknown');
}
