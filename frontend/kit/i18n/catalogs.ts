// The catalogues compiled into the page: the application's texts (the same tables as the native
// side) under `tavo`, the shared kit's under `zarvo-ui`.
import tavoDe from '../../locales/de.json';
import tavoEn from '../../locales/en.json';
import kitDe from '../../locales/zarvo-ui/de.json';
import kitEn from '../../locales/zarvo-ui/en.json';

export type Language = 'de' | 'en';
export type Catalog = Readonly<Record<string, string>>;

export const catalogs: Readonly<Record<'tavo' | 'zarvo-ui', Readonly<Record<Language, Catalog>>>> = {
  tavo: { de: tavoDe, en: tavoEn },
  'zarvo-ui': { de: kitDe, en: kitEn },
};

// The UI language's text, else the English one, else the key itself.
export function lookup(namespace: 'tavo' | 'zarvo-ui', language: Language, key: string): string {
  const tables = catalogs[namespace];
  return tables[language][key] ?? tables.en[key] ?? key;
}
