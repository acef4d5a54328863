// The panel's page state: which clients and projects are open, the highlight being shown, the
// scroll counter raised on every hide, the start-in-flight flag and the onboarding's flags.
import type { AppSnapshot } from '../../bridge/types';
import { highlightDelay } from './protocol';

export interface PanelHighlight {
  entryId: string;
  clientId: string | null;
  projectId: string | null;
  until: string | null;
}

export interface PanelData {
  period: string;
  defaultExpandedClientIds?: string[];
  highlight?: PanelHighlight | null;
  firstPlayProjectId?: string | null;
  clients: Array<{ id: string; projects: Array<{ id: string }> }>;
  showOnboarding?: boolean;
  clientsError?: string | null;
}

/** What a hide closes besides the store's own state; the panel root wires the stores in. */
export interface HideHooks {
  closeOverlays(): void;
}

export function panelOf(snapshot: AppSnapshot | null | undefined): PanelData | null {
  return (snapshot?.panel as unknown as PanelData | undefined) ?? null;
}

function highlightOf(panel: PanelData | null): PanelHighlight | null {
  const h = panel?.highlight as unknown;
  if (!h || typeof h !== 'object') return null;
  const record = h as PanelHighlight;
  return typeof record.entryId === 'string' ? record : null;
}

export class PanelStore {
  expandedClients = $state.raw<ReadonlySet<string>>(new Set());
  expandedProjects = $state.raw<ReadonlySet<string>>(new Set());
  scrollEpoch = $state(0);
  highlight = $state.raw<PanelHighlight | null>(null);
  startFirstPlay = $state(false);
  onboardingFinish = $state(false);
  /** Aborted on every hide: open questions stop waiting. */
  questionSignal: AbortSignal;

  #controller = new AbortController();
  #period: string | null = null;
  #reset = true;
  #openId: number | null = null;
  #highlightKey: string | null = null;
  #firstPlay: string | null = null;
  #highlightTimer: ReturnType<typeof setTimeout> | null = null;
  #hooks: HideHooks;
  #clock: () => number;

  constructor(hooks: HideHooks, clock: () => number = () => Date.now()) {
    this.#hooks = hooks;
    this.#clock = clock;
    this.questionSignal = this.#controller.signal;
  }

  sync(snapshot: AppSnapshot | null | undefined): void {
    const panel = panelOf(snapshot);
    if (!panel) return;
    if (panel.period !== this.#period) {
      if (this.#period !== null) this.#reset = true;
      this.#period = panel.period;
      this.expandedProjects = new Set();
    }
    if (this.#reset) {
      this.expandedClients = new Set(panel.defaultExpandedClientIds ?? []);
      this.#reset = false;
    }
    const highlight = highlightOf(panel);
    const key = highlight ? `${highlight.entryId}|${highlight.until ?? ''}` : null;
    if (key !== this.#highlightKey) {
      this.#highlightKey = key;
      if (highlight) this.#show(highlight);
    }
    const firstPlay = panel.firstPlayProjectId ?? null;
    if (firstPlay !== this.#firstPlay) {
      this.#firstPlay = firstPlay;
      const holder = firstPlay ? panel.clients.find((c) => c.projects.some((p) => p.id === firstPlay)) : undefined;
      if (holder) this.expandedClients = new Set([...this.expandedClients, holder.id]);
    }
  }

  onShown(openId: number, snapshot: AppSnapshot | null | undefined): void {
    if (openId === this.#openId) return;
    this.#openId = openId;
    this.#resetExpansion(snapshot);
  }

  onHidden(snapshot: AppSnapshot | null | undefined): void {
    this.#controller.abort();
    this.#controller = new AbortController();
    this.questionSignal = this.#controller.signal;
    this.#hooks.closeOverlays();
    this.#resetExpansion(snapshot);
    this.expandedProjects = new Set();
    this.scrollEpoch += 1;
  }

  toggleClient(id: string): void {
    const next = new Set(this.expandedClients);
    if (!next.delete(id)) next.add(id);
    this.expandedClients = next;
  }

  toggleProject(id: string): void {
    const next = new Set(this.expandedProjects);
    if (!next.delete(id)) next.add(id);
    this.expandedProjects = next;
  }

  #resetExpansion(snapshot: AppSnapshot | null | undefined): void {
    const panel = panelOf(snapshot);
    if (!panel) {
      this.#reset = true;
      return;
    }
    this.#period = panel.period;
    this.expandedClients = new Set(panel.defaultExpandedClientIds ?? []);
    this.#reset = false;
  }

  #show(highlight: PanelHighlight): void {
    if (highlight.clientId) this.expandedClients = new Set([...this.expandedClients, highlight.clientId]);
    if (highlight.projectId) this.expandedProjects = new Set([...this.expandedProjects, highlight.projectId]);
    this.highlight = highlight;
    if (this.#highlightTimer) clearTimeout(this.#highlightTimer);
    this.#highlightTimer = setTimeout(() => {
      if (this.highlight === highlight) this.highlight = null;
    }, highlightDelay(highlight.until, this.#clock()));
  }
}
