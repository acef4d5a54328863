// The native side's records as the pages read them (JSON names as sent). The records come from
// the native field tables (wire.gen.ts, generated); here are only the names the pages know them
// by and the records no table describes.
import type {
  NavigatePayload, PanelHiddenPayload, PanelShownPayload, SuggestionChip, SuggestionReason, TimelineSegment,
} from './wire.gen';

export type * from './wire.gen';

export type Iso = string;

export type ActivitySegment = TimelineSegment;
// A suggested project: the chips have no reason, the menu's suggestion has one.
export type Suggestion = SuggestionChip & { reason?: SuggestionReason };
export type PanelShown = PanelShownPayload;
export type PanelHidden = PanelHiddenPayload;
export type MainNavigate = NavigatePayload;

export interface Client {
  id: string;
  name: string;
  color: string | null;
  currencyCode: string | null;
  hourlyRate: number;
  isActive: boolean;
  [key: string]: unknown;
}

export interface Project {
  id: string;
  clientId: string;
  name: string;
  hourlyRate: number;
  billableDefault: boolean;
  isActive: boolean;
  [key: string]: unknown;
}

export interface Catalog {
  clients: Client[];
  projects: Project[];
}
