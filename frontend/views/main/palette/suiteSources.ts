// The sources of the other suite applications: their commands, and their content kinds from one
// empty search per opening plus the search for the typed text. Contacts load a second time once
// a presence refresh had time to land.
import type { SuiteCommand, SuiteSearchHit } from '../../../bridge/types';
import { uiText } from '../../../kit/i18n/locale.svelte';
import type { PaletteItem, PaletteSource } from '../../../kit/palette/paletteModel';
import { CONTENT_SOURCES, hitItem, suiteCommandItem, type SuiteActions } from './suiteRows';

export const CONTACT_REFRESH_WAIT_MS = 2_500;

export interface SuiteFeedDeps {
  search: (query: string) => Promise<SuiteSearchHit[]>;
  commands: () => Promise<SuiteCommand[]>;
  refreshContacts: () => Promise<boolean>;
  wait: (ms: number) => Promise<void>;
}

/** The answers of one opening, shared by every suite source. */
export class SuiteFeed {
  #deps: SuiteFeedDeps;
  #empty: Promise<SuiteSearchHit[]> | null = null;
  #commands: Promise<SuiteCommand[]> | null = null;
  #last: { text: string; hits: Promise<SuiteSearchHit[]> } | null = null;

  constructor(deps: SuiteFeedDeps) {
    this.#deps = deps;
  }

  /** Forgets the answers of the last opening. */
  reset(): void {
    this.#empty = null;
    this.#commands = null;
    this.#last = null;
  }

  empty(): Promise<SuiteSearchHit[]> {
    return (this.#empty ??= this.#deps.search(''));
  }

  commands(): Promise<SuiteCommand[]> {
    return (this.#commands ??= this.#deps.commands());
  }

  forText(text: string): Promise<SuiteSearchHit[]> {
    if (this.#last?.text !== text) this.#last = { text, hits: this.#deps.search(text) };
    return this.#last.hits;
  }

  /** After a started presence refresh and the wait, a fresh empty search; else nothing. */
  async contactsAgain(): Promise<SuiteSearchHit[]> {
    const started = await this.#deps.refreshContacts().catch(() => false);
    if (!started) return [];
    await this.#deps.wait(CONTACT_REFRESH_WAIT_MS);
    return this.#deps.search('');
  }
}

function rowsOf(hits: readonly SuiteSearchHit[], app: string, kind: string, actions: SuiteActions): PaletteItem[] {
  return hits.filter((h) => h.app === app && h.kind === kind).flatMap((h) => hitItem(h, actions) ?? []);
}

export function suiteSources(feed: SuiteFeed, actions: SuiteActions): PaletteSource[] {
  const commandSources = ['pelu', 'ranvo', 'vux'].map((app): PaletteSource => ({
    id: `suite-commands:${app}`,
    label: uiText('main.palette.group.commands'),
    kind: 'command',
    app,
    load: async () => (await feed.commands()).filter((c) => c.app === app).map((c) => suiteCommandItem(c, actions)),
  }));
  const contentSources = CONTENT_SOURCES.map(({ app, kind }): PaletteSource => ({
    id: `suite:${kind}`,
    label: uiText(`main.palette.suite.group.${kind}`),
    kind: 'content',
    app,
    load: async () => rowsOf(await feed.empty(), app, kind, actions),
    query: async (text) => rowsOf(await feed.forText(text), app, kind, actions),
    reload: kind === 'contact' ? async () => rowsOf(await feed.contactsAgain(), app, kind, actions) : undefined,
  }));
  return [...commandSources, ...contentSources];
}
