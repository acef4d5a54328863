// The request row and the proposals a sentence turns into: their records, the availability
// texts, and a proposal changed by one chosen option.
import { kitText } from '../i18n/locale.svelte';

export interface IntentFact {
  id: string;
  label: string;
  value: string;
  assumed: boolean;
  choice?: { options: { value: string; label: string }[]; value: string; note?: string | null } | null;
}

export interface IntentProposal {
  id: string;
  actionId: string;
  app: string;
  title: string;
  params: unknown;
  facts: IntentFact[];
  adjustInApp: boolean;
}

export interface IntentAvailability {
  state: 'ready' | 'cloud' | 'needsConsent' | 'needsModel';
  host?: string | null;
  settings?: string | null;
  reason?: string | null;
}

export type IntentState =
  | { kind: 'list'; notice?: 'none' | 'failed' }
  | { kind: 'loading'; text: string }
  | { kind: 'choose'; text: string; proposals: IntentProposal[] }
  | { kind: 'confirm'; text: string; proposal: IntentProposal; choices: IntentProposal[] };

export const MAX_CHOICES = 3;

/** The request row's meta and whether it can run. `modelSettings` names where a model is set up. */
export function availabilityLine(a: IntentAvailability, modelSettings: string): { text: string; usable: boolean } {
  switch (a.state) {
    case 'ready':
      return { text: kitText('palette.intent.ready'), usable: true };
    case 'cloud':
      return { text: kitText('palette.intent.cloud', { host: a.host ?? '' }), usable: true };
    case 'needsConsent':
      return {
        text: kitText('palette.intent.needsConsent', { host: a.host ?? '', settings: a.settings ?? kitText('palette.intent.settings') }),
        usable: false,
      };
    case 'needsModel': {
      const settings = a.settings ?? modelSettings;
      return a.reason
        ? { text: kitText('palette.intent.unusable', { reason: a.reason, settings }), usable: false }
        : { text: kitText('palette.intent.needsModel', { settings }), usable: false };
    }
  }
}

function paramsObject(params: unknown): Record<string, unknown> {
  return params && typeof params === 'object' && !Array.isArray(params) ? (params as Record<string, unknown>) : {};
}

/** The proposal with one fact set to a chosen option: no longer assumed, showing its label. */
export function withOption(proposal: IntentProposal, factId: string, value: string): IntentProposal {
  const fact = proposal.facts.find((f) => f.id === factId);
  const option = fact?.choice?.options.find((o) => o.value === value);
  if (!fact?.choice || !option) return proposal;
  return {
    ...proposal,
    params: { ...paramsObject(proposal.params), [factId]: value },
    facts: proposal.facts.map((f) =>
      f.id === factId && f.choice ? { ...f, value: option.label, assumed: false, choice: { ...f.choice, value } } : f,
    ),
  };
}

/** The facts' shown values of a proposal row. */
export function proposalMeta(proposal: IntentProposal, appName: string): string {
  return [kitText('palette.intent.kind', { app: appName }), ...proposal.facts.map((f) => f.value).filter((v) => v !== '')].join(' · ');
}
