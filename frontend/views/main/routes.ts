// The main window's pages, the Clients & projects targets and the start-up query.
import { DEFAULT_PANE, resolvePane } from './settings/paneCatalogue';

export const MAIN_PAGES = ['heute', 'eintraege', 'berichte', 'kunden', 'einstellungen'] as const;
export type MainPage = (typeof MAIN_PAGES)[number];

/** The pages of the number shortcuts and the sidebar, in order. */
export const NUMBERED_PAGES: readonly MainPage[] = ['heute', 'eintraege', 'berichte', 'kunden'];

export function isMainPage(value: unknown): value is MainPage {
  return typeof value === 'string' && (MAIN_PAGES as readonly string[]).includes(value);
}

export type KundenTarget =
  | { kind: 'list'; archived?: boolean }
  | { kind: 'client'; id: string }
  | { kind: 'project'; id: string }
  | { kind: 'newClient' }
  | { kind: 'newProject'; clientId: string };

const ID = '[A-Za-z0-9_-]+';

export function parseKundenSection(text: string | null | undefined): KundenTarget | null {
  if (typeof text !== 'string') return null;
  if (text === 'newclient') return { kind: 'newClient' };
  let m = new RegExp(`^newproject-(${ID})$`).exec(text);
  if (m) return { kind: 'newProject', clientId: m[1]! };
  if ((m = new RegExp(`^client-(${ID})$`).exec(text))) return { kind: 'client', id: m[1]! };
  if ((m = new RegExp(`^project-(${ID})$`).exec(text))) return { kind: 'project', id: m[1]! };
  return null;
}

export function formatKundenSection(target: KundenTarget): string | null {
  switch (target.kind) {
    case 'newClient':
      return 'newclient';
    case 'newProject':
      return `newproject-${target.clientId}`;
    case 'client':
      return `client-${target.id}`;
    case 'project':
      return `project-${target.id}`;
    case 'list':
      return null;
  }
}

export interface InitialRoute {
  page: MainPage;
  pane: string;
  section: string | null;
  previous: MainPage;
  reviewOpen: boolean;
  openPalette: boolean;
}

export function initialRoute(search: string): InitialRoute {
  const query = new URLSearchParams(search);
  const raw = query.get('page');
  const page: MainPage = isMainPage(raw) ? raw : 'heute';
  const sectionRaw = query.get('section');
  const pane = page === 'einstellungen' ? (resolvePane(query.get('pane')) ?? DEFAULT_PANE) : DEFAULT_PANE;
  const section = page === 'einstellungen' || page === 'kunden' ? sectionRaw : null;
  return {
    page,
    pane,
    section,
    previous: page === 'einstellungen' ? 'heute' : page,
    reviewOpen: page === 'heute' && sectionRaw === 'review',
    openPalette: sectionRaw === 'palette',
  };
}
