// The page's UI language, formatting locale and theme. Every translation call reads the
// version counter, so every shown text is recomputed when the language changes.
import { lookup, type Language } from './catalogs';
import { fillNamed, fillPrintf, type TextArg } from './placeholders';

export type { Language } from './catalogs';
export type { TextArg } from './placeholders';
export type Theme = 'light' | 'dark';
export type HourCycle = 'h12' | 'h23';

export interface LocalePreferences {
  tag: string | null;
  firstWeekday: number;
  hourCycle: string;
}

function browserLanguages(): readonly string[] {
  if (typeof navigator === 'undefined') return [];
  if (navigator.languages && navigator.languages.length > 0) return navigator.languages;
  return navigator.language ? [navigator.language] : [];
}

// The first preferred language of the browser: "de" when it starts with "de", else "en".
export function systemLanguage(preferred: readonly string[] = browserLanguages()): Language {
  return (preferred[0] ?? '').toLowerCase().startsWith('de') ? 'de' : 'en';
}

class LocaleState {
  language = $state<Language>(systemLanguage());
  version = $state(0);
  preferences = $state.raw<LocalePreferences | null>(null);
  theme = $state<Theme>('dark');
}

const state = new LocaleState();

function syncDocumentLang(): void {
  if (typeof document !== 'undefined') document.documentElement.lang = state.language;
}
syncDocumentLang();

// "de" and "en" are taken; anything else (null included) follows the system language.
export function setLanguage(value: string | null | undefined): void {
  const next: Language = value === 'de' || value === 'en' ? value : systemLanguage();
  syncDocumentLang();
  if (next === state.language) return;
  state.language = next;
  state.version += 1;
  syncDocumentLang();
}

export function language(): Language {
  void state.version;
  return state.language;
}

export function uiText(key: string, ...args: TextArg[]): string {
  return fillPrintf(lookup('tavo', language(), key), args);
}

export function kitText(key: string, vars?: Readonly<Record<string, TextArg>>): string {
  return fillNamed(lookup('zarvo-ui', language(), key), vars);
}

// Records the system's locale, first weekday and hour cycle; replaces the earlier ones only
// when one of the three changed.
export function setLocalePreferences(tag: string | null, firstWeekday: number, hourCycle: string): void {
  const held = state.preferences;
  if (held && held.tag === tag && held.firstWeekday === firstWeekday && held.hourCycle === hourCycle) return;
  state.preferences = { tag, firstWeekday, hourCycle };
  state.version += 1;
}

export function localePreferences(): LocalePreferences | null {
  return state.preferences;
}

const WEEKDAYS = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'];

function accepted(tag: string): boolean {
  try {
    return Intl.getCanonicalLocales(tag).length === 1 && new Intl.Locale(tag).language.length > 0;
  } catch {
    return false;
  }
}

function regionOf(tag: string): string | undefined {
  try {
    return new Intl.Locale(tag).region;
  } catch {
    return undefined;
  }
}

// Texts follow the UI language while numbers, dates and the week start follow the system's
// region and settings: "en" with the system locale de-DE gives en-DE(-u-fw-mon-hc-h23).
export function localeTagFor(
  lang: Language,
  preferences: LocalePreferences | null,
  browserLanguage: string | undefined,
): string {
  const fallback = lang === 'de' ? 'de-DE' : 'en-US';
  const base = preferences?.tag || browserLanguage || fallback;
  const region = regionOf(base);
  let tag = region ? `${lang}-${region}` : fallback;
  if (!accepted(tag)) tag = fallback;
  if (!preferences) return tag;
  const weekday = WEEKDAYS[preferences.firstWeekday - 1] ?? 'mon';
  const extended = `${tag}-u-fw-${weekday}-hc-${preferences.hourCycle}`;
  return accepted(extended) ? extended : tag;
}

export function languageTag(): string {
  const browser = typeof navigator === 'undefined' ? undefined : navigator.language;
  return localeTagFor(language(), state.preferences, browser);
}

export function setTheme(theme: Theme): void {
  state.theme = theme;
}

export function theme(): Theme {
  return state.theme;
}
