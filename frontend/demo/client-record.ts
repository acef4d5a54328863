// The input record of one demo client, as the create-client command takes it. Currency,
// rounding increment and mode stay absent so that the store's defaults apply.
export interface ClientInput {
  name: string;
  color: string;
  currencyCode: string | null;
  hourlyRate: number;
  roundingIncrementMinutes: number | null;
  roundingMode: string | null;
}

/** Builds the record unchanged from its three values; nothing is validated. */
export function seedRecord(name: string, hourlyRate: number, color: string): ClientInput {
  return { name, color, currencyCode: null, hourlyRate, roundingIncrementMinutes: null, roundingMode: null };
}

/** The demo clients in seeding order. */
export const SEED_CLIENTS: readonly ClientInput[] = [
  seedRecord('Acme GmbH', 120, '#E9B949'),
  seedRecord('Nordlys AS', 135, '#5B8DEF'),
  seedRecord('Kiosk Studio GbR', 95, '#43B888'),
  seedRecord('Fjord Labs', 140, '#B57BE0'),
];
