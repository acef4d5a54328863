// The panel's smaller page stores: the nudge card and the meetings flow.
import type { UnassignedEntry } from '../../bridge/types';

export class NudgeCardStore {
  nudgeId = $state<string | null>(null);
  show(id: string): void {
    this.nudgeId = id;
  }
  close(): void {
    this.nudgeId = null;
  }
}

export class MeetingsFlowStore {
  open = $state(false);
  queue = $state.raw<UnassignedEntry[]>([]);
  seq = $state(0);
  show(queue: UnassignedEntry[]): void {
    this.queue = queue;
    this.seq += 1;
    this.open = true;
  }
  close(): void {
    this.open = false;
  }
}
