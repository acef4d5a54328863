// Formatting shared by the views; every locale-dependent format uses the page's locale tag.
import { languageTag } from './locale.svelte';

export type InstantLike = string | number | Date;

const moneyFormats = new Map<string, Intl.NumberFormat>();

function currencyFormat(tag: string, currency: string): Intl.NumberFormat {
  const key = `${tag}|${currency}`;
  let format = moneyFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(tag, { style: 'currency', currency });
    moneyFormats.set(key, format);
  }
  return format;
}

function acceptedCurrency(tag: string, currency: string | null | undefined): string {
  const code = currency || 'EUR';
  try {
    currencyFormat(tag, code);
    return code;
  } catch {
    return 'EUR';
  }
}

export function moneyIn(tag: string, amount: number, currency?: string | null): string {
  return currencyFormat(tag, acceptedCurrency(tag, currency)).format(amount);
}

// A currency code the platform does not accept formats as euro.
export function money(amount: number, currency?: string | null): string {
  return moneyIn(languageTag(), amount, currency);
}

export function currencySymbolIn(tag: string, currency: string): string {
  try {
    const part = currencyFormat(tag, currency)
      .formatToParts(0)
      .find((p) => p.type === 'currency');
    return part?.value ?? currency;
  } catch {
    return currency;
  }
}

export function currencySymbol(currency: string): string {
  return currencySymbolIn(languageTag(), currency);
}

// 125 gives 02:05; negative values count as 0.
export function hoursMinutes(minutes: number): string {
  const whole = Math.max(0, Math.floor(minutes));
  return `${String(Math.floor(whole / 60)).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`;
}

// 7260 seconds give 2:01.
export function hoursMinutesFromSeconds(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds / 60));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

// Hours without a leading zero and two-digit minutes (1:30, 0:05), for durations in minutes.
export function durationHM(minutes: number): string {
  const whole = Math.max(0, Math.floor(minutes));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export function toDate(instant: InstantLike): Date {
  return instant instanceof Date ? instant : new Date(instant);
}

// Local HH:MM in 24 hours, whatever the hour cycle.
export function clockTime(instant: InstantLike): string {
  const d = toDate(instant);
  if (Number.isNaN(d.getTime())) return '';
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

const dateFormats = new Map<string, Intl.DateTimeFormat>();

function dateFormat(tag: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${tag}|${JSON.stringify(options)}`;
  let format = dateFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(tag, options);
    dateFormats.set(key, format);
  }
  return format;
}

function formatWith(instant: InstantLike, options: Intl.DateTimeFormatOptions): string {
  const d = toDate(instant);
  if (Number.isNaN(d.getTime())) return '';
  return dateFormat(languageTag(), options).format(d);
}

export const shortTime = (instant: InstantLike): string => formatWith(instant, { timeStyle: 'short' });
export const shortDate = (instant: InstantLike): string => formatWith(instant, { dateStyle: 'short' });
export const weekdayDayMonth = (instant: InstantLike): string =>
  formatWith(instant, { weekday: 'long', day: 'numeric', month: 'short' });
export const weekdayDayMonthLong = (instant: InstantLike): string =>
  formatWith(instant, { weekday: 'long', day: 'numeric', month: 'long' });
