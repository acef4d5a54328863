// Amounts typed into amount fields and their German display form.

// "1.500" is 1500, "12,5" is 12.5, "1.5" and "1,234.5" are no amount (null).
export function parseAmount(text: string): number | null {
  const compact = text.replace(/[\s\u00a0]/g, '');
  if (!/^[+-]?(?:(?:\d{1,3}(?:\.\d{3})+|\d+)(?:,\d+)?|,\d+)$/.test(compact)) return null;
  const value = Number(compact.replaceAll('.', '').replace(',', '.'));
  return Number.isFinite(value) ? value : null;
}

// Points between thousands and a comma before the decimals, in either UI language.
export function formatAmount(value: number, minFractionDigits = 2, maxFractionDigits = 2): string {
  const max = Math.max(2, maxFractionDigits);
  return new Intl.NumberFormat('de-DE', {
    minimumFractionDigits: Math.min(Math.max(2, minFractionDigits), max),
    maximumFractionDigits: max,
    useGrouping: true,
  }).format(value);
}
