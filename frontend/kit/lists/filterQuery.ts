// The search syntax of list filters: plain terms, name:value fields and amount conditions.

import { lowerDe } from '../layers/menuModel';

export type AmountOp = '>=' | '<=' | '>' | '<';

export interface AmountCondition {
  op: AmountOp;
  /** The amount in hundredths. */
  minor: number;
}

export interface FilterQuery {
  terms: string[];
  fields: Record<string, string[]>;
  amounts: AmountCondition[];
}

const AMOUNT = /^(?:\d{1,3}(?:\.\d{3})+|\d+)(?:,(\d{1,2}))?$/;
const FIELD = /^([a-zäöüß-]+):(.+)$/;

/** "1.000,5" is 100050 hundredths; anything that is not an amount is null. */
export function parseMinor(text: string): number | null {
  const match = AMOUNT.exec(text);
  if (!match) return null;
  const [whole, fraction = ''] = text.split(',') as [string, string?];
  const units = Number(whole.replaceAll('.', ''));
  const cents = Number((fraction ?? '').padEnd(2, '0') || '0');
  const minor = units * 100 + cents;
  return Number.isSafeInteger(minor) ? minor : null;
}

export function parseFilterQuery(query: string): FilterQuery {
  const out: FilterQuery = { terms: [], fields: {}, amounts: [] };
  for (const raw of query.split(/\s+/)) {
    if (raw === '') continue;
    const word = lowerDe(raw);
    const op = (['>=', '<=', '>', '<'] as const).find((o) => word.startsWith(o));
    if (op) {
      const minor = parseMinor(word.slice(op.length));
      if (minor !== null) {
        out.amounts.push({ op, minor });
        continue;
      }
    }
    const field = FIELD.exec(word);
    if (field) {
      const name = field[1] as string;
      (out.fields[name] ??= []).push(field[2] as string);
      continue;
    }
    out.terms.push(word);
  }
  return out;
}

/** Every term occurs in at least one of the row's texts; no terms match every row. */
export function matchesTerms(terms: readonly string[], texts: readonly (string | null | undefined)[]): boolean {
  if (terms.length === 0) return true;
  const lowered = texts.filter((t): t is string => typeof t === 'string').map(lowerDe);
  return terms.every((term) => lowered.some((t) => t.includes(term)));
}

/** An amount (in hundredths) against one condition. */
export function matchesAmount(minor: number, cond: AmountCondition): boolean {
  switch (cond.op) {
    case '>=':
      return minor >= cond.minor;
    case '<=':
      return minor <= cond.minor;
    case '>':
      return minor > cond.minor;
    case '<':
      return minor < cond.minor;
  }
}
