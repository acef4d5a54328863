// The settings as the snapshot carries them: the keys the pages read; the sections' own writers
// on the native side send the rest.

export interface AppSettings {
  language: string | null;
  appearance: string;
  backup: { folder: string | null; autoEnabled: boolean; intervalDays: number; rotationCount: number };
  billing: { defaultCurrencyCode: string | null; [key: string]: unknown };
  [key: string]: unknown;
}
