// Running a proposal of a sentence, or opening this application's own dialog to adjust it.
import type { SuiteActionResult } from '../../../bridge/types';
import { uiText } from '../../../kit/i18n/locale.svelte';
import type { IntentProposal } from '../../../kit/palette/intent';
import type { ActiveProject } from '../../entry/picker/projectOptions';
import type { EntryDraft } from '../../entry/timeRules';
import { outcomeText, suiteAppName } from './suiteRows';

export interface ProposalActions {
  runOwn: (actionId: string, paramsJson: string) => Promise<string>;
  invoke: (actionId: string, paramsJson: string) => Promise<SuiteActionResult>;
  toast: (text: string) => void;
  errorText: (error: unknown) => string;
}

const ADJUSTABLE = new Set(['tavo.addTimeEntry', 'tavo.createProject']);

export function canAdjust(proposal: IntentProposal): boolean {
  return proposal.app === 'tavo' && proposal.adjustInApp && ADJUSTABLE.has(proposal.actionId);
}

export async function runProposal(proposal: IntentProposal, actions: ProposalActions): Promise<void> {
  const paramsJson = JSON.stringify(proposal.params ?? {});
  try {
    if (proposal.app === 'tavo') {
      const line = await actions.runOwn(proposal.actionId, paramsJson);
      actions.toast(uiText('main.palette.suite.result', suiteAppName('tavo'), line || uiText('main.palette.suite.doneLine')));
    } else {
      actions.toast(outcomeText(await actions.invoke(proposal.actionId, paramsJson)));
    }
  } catch (error) {
    actions.toast(actions.errorText(error));
  }
}

function param(proposal: IntentProposal, key: string): unknown {
  const params = proposal.params;
  return params && typeof params === 'object' && !Array.isArray(params) ? (params as Record<string, unknown>)[key] : undefined;
}

function textParam(proposal: IntentProposal, key: string): string {
  const value = param(proposal, key);
  return typeof value === 'string' ? value : '';
}

function timeParam(proposal: IntentProposal, key: string): Date | null {
  const ms = Date.parse(textParam(proposal, key));
  return Number.isNaN(ms) ? null : new Date(ms);
}

/** The manual entry draft of an add-time proposal: now to an hour later unless it names times. */
export function adjustedEntryDraft(proposal: IntentProposal, projects: readonly ActiveProject[], now: number): EntryDraft {
  const id = textParam(proposal, 'projectId').toLowerCase();
  const chosen = id ? projects.find((p) => p.project.id.toLowerCase() === id) : undefined;
  return {
    clientId: chosen ? (chosen.client?.id ?? chosen.project.clientId) : '',
    projectId: chosen?.project.id ?? '',
    description: textParam(proposal, 'description'),
    notes: '',
    billable: chosen ? chosen.project.billableDefault : true,
    start: timeParam(proposal, 'start') ?? new Date(now),
    end: timeParam(proposal, 'end') ?? new Date(now + 3_600_000),
  };
}
