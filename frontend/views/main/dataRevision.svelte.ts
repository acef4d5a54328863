// The snapshot's data revision as its own signal: effects that load data follow it, not every
// snapshot (a new snapshot arrives each minute and after every change of the timers).
import { store } from '../../bridge/store.svelte';

class DataRevision {
  readonly value = $derived(store.snapshot?.dataRevision);
}

export const dataRevision = new DataRevision();
