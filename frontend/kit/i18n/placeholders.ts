// Placeholder filling of the two catalogues: printf style for the application's texts,
// names in braces for the kit's.

export type TextArg = string | number | boolean | null | undefined;

const PRINTF = /%(?:(\d+)\$)?(?:ll|l)?([@dfis])/g;

// Fills %@, %d, %f, %i, %s (optionally positional N$ and with l/ll) in order; positional
// placeholders do not advance the counter. A missing or null argument inserts nothing. Other
// % sequences (%u) stay. Every %% becomes % at the end.
export function fillPrintf(text: string, args: readonly TextArg[]): string {
  if (args.length === 0) return text.replaceAll('%%', '%');
  let next = 0;
  // Splitting at %% first keeps "%%d" from being read as a placeholder.
  return text
    .split('%%')
    .map((part) =>
      part.replace(PRINTF, (_match, position: string | undefined) => {
        const index = position !== undefined ? Number(position) - 1 : next++;
        const value = args[index];
        return value === null || value === undefined ? '' : String(value);
      }),
    )
    .join('%');
}

// Replaces {name} for every name that is a key of vars; other names stay as written.
export function fillNamed(text: string, vars?: Readonly<Record<string, TextArg>>): string {
  if (!vars) return text;
  return text.replace(/\{([^{}]+)\}/g, (match, name: string) =>
    Object.prototype.hasOwnProperty.call(vars, name) ? String(vars[name] ?? '') : match,
  );
}
