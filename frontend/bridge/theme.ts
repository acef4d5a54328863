// The theme of a page: the appearance setting "light" or "dark" as given, anything else follows
// the system's colour-scheme preference.
export function resolveTheme(appearance: unknown, systemPrefersLight: boolean): 'light' | 'dark' {
  if (appearance === 'light' || appearance === 'dark') return appearance;
  return systemPrefersLight ? 'light' : 'dark';
}
