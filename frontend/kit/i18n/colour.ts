// Client and project colours, and their adjustment for the light theme.
import { theme } from './locale.svelte';

// 3 or 6 hex digits, with or without "#", become "#RRGGBB" in upper case; else null.
export function normaliseHex(text: string | null | undefined): string | null {
  if (typeof text !== 'string') return null;
  const match = /^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.exec(text.trim());
  if (!match) return null;
  let digits = match[1]!;
  if (digits.length === 3) digits = [...digits].map((c) => c + c).join('');
  return `#${digits.toUpperCase()}`;
}

export function sameColour(a: string | null | undefined, b: string | null | undefined): boolean {
  const x = normaliseHex(a);
  return x !== null && x === normaliseHex(b);
}

const LIGHT_REPLACEMENTS: Readonly<Record<string, string>> = {
  '#4FB6C9': '#1F8EA3',
  '#5B8DEF': '#3A6FD8',
  '#E8789A': '#C4486F',
  '#A77BDC': '#8350C4',
};

const LIGHT_BACKGROUND = '#FCFCFA';

function channels(hex: string): [number, number, number] {
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
}

function luminance([r, g, b]: readonly number[]): number {
  const lin = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r!) + 0.7152 * lin(g!) + 0.0722 * lin(b!);
}

export function contrastRatio(a: string, b: string): number {
  const la = luminance(channels(a));
  const lb = luminance(channels(b));
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

function toHex(rgb: readonly number[]): string {
  return `#${rgb.map((c) => c.toString(16).padStart(2, '0')).join('').toUpperCase()}`;
}

// Darkens until the contrast against the light background reaches 3.
export function lightColour(text: string): string {
  const hex = normaliseHex(text);
  if (!hex) return text;
  const fixed = LIGHT_REPLACEMENTS[hex];
  if (fixed) return fixed;
  const rgb = channels(hex);
  let candidate = hex;
  for (let s = 50; s >= 0; s--) {
    candidate = toHex(rgb.map((c) => Math.round((c * s) / 50)));
    if (contrastRatio(candidate, LIGHT_BACKGROUND) >= 3) return candidate;
  }
  return candidate;
}

export function displayColourFor(current: 'light' | 'dark', text: string): string {
  return current === 'light' ? lightColour(text) : text;
}

export function displayColour(text: string): string {
  return displayColourFor(theme(), text);
}
