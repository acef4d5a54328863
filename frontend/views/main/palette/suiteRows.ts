// Rows for what the other suite applications publish: their hits, contacts and commands, and
// the toast that tells how one of their actions went. Their texts are shown as plain text.
import type { SuiteActionResult, SuiteCommand, SuiteSearchHit } from '../../../bridge/types';
import { hoursMinutesFromSeconds, money, shortDate } from '../../../kit/i18n/format';
import { language, uiText } from '../../../kit/i18n/locale.svelte';
import type { PaletteItem } from '../../../kit/palette/paletteModel';

export const SUITE_APP_NAMES: Readonly<Record<string, string>> = { tavo: 'Tavo', pelu: 'pelu', ranvo: 'ranvo', vux: 'Vux', core: 'zarvo' };

export const KINDS_OF_APP: Readonly<Record<string, readonly string[]>> = {
  vux: ['contact', 'call'],
  tavo: ['timeentry'],
  pelu: ['meeting', 'task', 'decision'],
  ranvo: ['invoice', 'expense'],
};

/** The content sources of the other applications, in the order the palette lists them. */
export const CONTENT_SOURCES: readonly { app: string; kind: string }[] = [
  { app: 'vux', kind: 'contact' },
  { app: 'pelu', kind: 'meeting' },
  { app: 'pelu', kind: 'task' },
  { app: 'pelu', kind: 'decision' },
  { app: 'vux', kind: 'call' },
  { app: 'ranvo', kind: 'invoice' },
  { app: 'ranvo', kind: 'expense' },
];

export function suiteAppName(app: string): string {
  return SUITE_APP_NAMES[app] ?? app;
}

export function belongsToApp(hit: Pick<SuiteSearchHit, 'app' | 'kind'>): boolean {
  return KINDS_OF_APP[hit.app]?.includes(hit.kind) ?? false;
}

const OPENABLE_LINK = /^(tavo|ranvo|pelu):\/\/[a-z0-9_./?=&%-]*$/i;

/** Only links of these schemes, made of these characters, are handed to the opener. */
export function isOpenableLink(link: string | null | undefined): link is string {
  return typeof link === 'string' && OPENABLE_LINK.test(link);
}

export interface SuiteActions {
  openLink: (link: string) => Promise<unknown>;
  invoke: (actionId: string, paramsJson: string) => Promise<SuiteActionResult>;
  openAskLink: (rowId: string) => Promise<unknown>;
  toast: (text: string) => void;
  errorText: (error: unknown) => string;
}

export function outcomeText(result: SuiteActionResult): string {
  const name = suiteAppName(result.app);
  const line = result.line ?? '';
  switch (result.outcome) {
    case 'done':
      return uiText('main.palette.suite.result', name, line || uiText('main.palette.suite.doneLine'));
    case 'failed':
    case 'invalidParams':
      return uiText('main.palette.suite.result', name, line || uiText('main.palette.suite.failedLine'));
    case 'queued':
      return uiText('main.palette.suite.queued', name);
    case 'timerRunning':
      return uiText('main.palette.suite.result', name, line ? uiText('main.palette.suite.timerRunning', line) : uiText('main.palette.suite.timerRunningUnnamed'));
    case 'notInstalled':
    case 'unknownAction':
    case 'notOffered':
      return uiText('main.palette.suite.refused', name);
  }
}

async function invokeWithToast(actions: SuiteActions, actionId: string, paramsJson: string, done?: (r: SuiteActionResult) => string): Promise<void> {
  try {
    const result = await actions.invoke(actionId, paramsJson);
    actions.toast(result.outcome === 'done' && done ? done(result) : outcomeText(result));
  } catch (error) {
    actions.toast(actions.errorText(error));
  }
}

const isoDate = (text: string | null | undefined) => (text ? shortDate(text) : '');
const amount = (cents: number | null, currency: string | null) => (cents === null ? '' : money(cents / 100, currency || 'EUR'));
const duration = (seconds: number | null) => (seconds === null ? '' : hoursMinutesFromSeconds(seconds));
const nonEmpty = (values: readonly string[]) => values.filter((v) => v !== '');

interface HitShape {
  meta: string[];
  value: string;
  facts: string[];
}

function shapeOf(facts: SuiteSearchHit['facts']): HitShape {
  switch (facts.type) {
    case 'meeting':
    case 'call': {
      const count = facts.type === 'meeting' ? facts.attendeeCount : facts.participantCount;
      const attendees = count > 0 ? uiText('main.palette.suite.attendees', count) : '';
      const date = isoDate(facts.start);
      const length = duration(facts.durationSeconds);
      return { meta: [date, attendees], value: length, facts: [date, length, attendees] };
    }
    case 'task': {
      const status = uiText(facts.done ? 'main.palette.suite.status.done' : 'main.palette.suite.status.open');
      const meeting = facts.meeting?.title ?? '';
      return { meta: [facts.assignee ?? '', meeting, status], value: '', facts: [facts.assignee ?? '', meeting, isoDate(facts.meeting?.start)] };
    }
    case 'timeEntry': {
      const date = isoDate(facts.start);
      const length = facts.durationMinutes === null ? '' : hoursMinutesFromSeconds(facts.durationMinutes * 60);
      return { meta: [date, facts.project ?? '', facts.client ?? ''], value: length, facts: [facts.project ?? '', facts.client ?? '', date, length] };
    }
    case 'invoice': {
      const known = ['draft', 'final', 'sent', 'paid', 'canceled'];
      const status = facts.state && known.includes(facts.state) ? uiText(`main.palette.suite.status.${facts.state}`) : '';
      const sum = amount(facts.grossCents, facts.currencyCode);
      return { meta: [facts.customer ?? '', status], value: sum, facts: [facts.customer ?? '', sum, isoDate(facts.issueDate), facts.number ?? ''] };
    }
    case 'expense': {
      const sum = amount(facts.grossCents, facts.currencyCode);
      const date = isoDate(facts.date);
      return { meta: [facts.vendor ?? '', date], value: sum, facts: [facts.vendor ?? '', sum, date] };
    }
    case 'contact':
      return { meta: [], value: '', facts: [] };
  }
}

function actionLabel(action: NonNullable<SuiteSearchHit['actions']>[number]): string {
  const [first, second] = language() === 'de' ? [action.titleDe, action.titleEn] : [action.titleEn, action.titleDe];
  return first || second || action.title;
}

function contactMeta(facts: SuiteSearchHit['facts']): string {
  if (facts.type !== 'contact' || !facts.vuxRunning) return uiText('main.palette.suite.contact.notRunning');
  return uiText(`main.palette.suite.contact.${facts.status ?? 'unknown'}`);
}

function contactItem(hit: SuiteSearchHit, actions: SuiteActions): PaletteItem {
  const [knock, chat] = hit.actions ?? [];
  const run = (action: NonNullable<typeof knock>, doneKey: string) => () =>
    invokeWithToast(actions, action.actionId, JSON.stringify(action.params ?? {}), () =>
      uiText('main.palette.suite.result', suiteAppName('vux'), uiText(doneKey, hit.title)),
    );
  return {
    id: `suite:${hit.urn}`,
    title: hit.title,
    meta: contactMeta(hit.facts),
    glyph: (Array.from(hit.title.trim())[0] ?? '?').toLocaleUpperCase(),
    disabled: !knock,
    enterLabel: uiText('main.palette.suite.contact.knockHint'),
    run: knock ? run(knock, 'main.palette.suite.contact.knocked') : () => undefined,
    secondary: chat ? { label: actionLabel(chat), run: run(chat, 'main.palette.suite.contact.chatOpened') } : undefined,
  };
}

/** A hit's row, or null for a hit of an unknown application or a kind it does not keep. */
export function hitItem(hit: SuiteSearchHit, actions: SuiteActions): PaletteItem | null {
  if (!belongsToApp(hit)) return null;
  if (hit.kind === 'contact') return contactItem(hit, actions);
  const shape = shapeOf(hit.facts);
  const facts = nonEmpty(shape.facts).slice(0, 4);
  return {
    id: `suite:${hit.urn}`,
    title: hit.title,
    meta: nonEmpty(shape.meta).join(' · ') || undefined,
    value: shape.value || undefined,
    glyph: uiText(`main.palette.suite.glyph.${hit.kind}`),
    keywords: facts,
    run: () => {
      if (!isOpenableLink(hit.deepLink)) {
        actions.toast(uiText('main.palette.suite.viewOnly', suiteAppName(hit.app)));
        return;
      }
      actions.openLink(hit.deepLink).catch((error: unknown) => actions.toast(actions.errorText(error)));
    },
  };
}

export function suiteCommandItem(command: SuiteCommand, actions: SuiteActions): PaletteItem {
  const name = suiteAppName(command.app);
  const runsHere = command.running || command.startsInBackground;
  const meta = command.asks
    ? uiText('main.palette.suite.asks', name)
    : nonEmpty([command.client ?? '', uiText(runsHere ? 'main.palette.suite.runsIn' : 'main.palette.suite.waits', name)]).join(' · ');
  return {
    id: `suite-cmd:${command.id}`,
    title: command.title,
    meta,
    glyph: command.asks ? '+' : '▶',
    keywords: nonEmpty([name, command.client ?? '']),
    startsInBackground: command.startsInBackground && !command.running,
    run: () => {
      if (command.asks) actions.openAskLink(command.id).catch((error: unknown) => actions.toast(actions.errorText(error)));
      else void invokeWithToast(actions, command.actionId, command.paramsJson);
    },
  };
}
