// The command API: one method per invoke command, each building its argument object with
// the fixed JSON keys. A failure rejects with the error value (one translated text).
import type {
  AgentToolStatus, AppSnapshot, BackfillProposal, BackupFileInfo, BackupStatus, Catalog, ClientInput, CompanionStatus,
  DayReview, DayTimeline, EntrySearchResult, EntryUpdate, EntryView, HotkeyState, IntentAvailability, ManualEntryInput,
  McpStatus, MeetingProposal, MiniTimerView, OnboardingSetupInput, PairingOffer, ProjectDeletePlan, ProjectInput,
  ProposalAcceptResult, ProposalChoice, ReportQuery, RunningEntryUpdate, SavedFilter, SavedFilterInput, SavedPath,
  SentenceProposal, SettingsPatch, SetupResult, StartTimerRequest, SuiteActionResult, SuiteCommand, SuiteSearchHit,
  ToolToggleResult, UnassignedEntry, UpdateCheck, WebhookDeliveryView, WebhookInput, WebhookSummary, WebhookTestResult,
} from './types';

// Command name → argument keys, with the default of each key that has one.
export const COMMANDS = {
  get_snapshot: [],
  open_main_window: [['page', null], ['section', null]],
  open_settings_window: [['tab', null], ['section', null]],
  open_reports_window: [],
  main_set_dirty: [['dirty']],
  close_main_window: [['force']],
  quit_app: [],
  open_external: [['target']],
  reveal_path: [['path']],
  open_data_folder: [],
  open_log_folder: [],
  clear_error: [],
  update_settings: [['patch']],
  set_toggle_shortcut: [['accelerator']],
  configure_toggle_shortcut: [],
  check_for_updates: [],
  download_update: [],
  install_update: [['confirmedTimerIds']],
  whats_new_media: [['version'], ['file']],
  whats_new_from_swift: [],
  send_feedback: [['kind'], ['message'], ['email'], ['system'], ['includeLogs']],
  panel_ready: [],
  panel_report_height: [['height']],
  panel_set_modal: [['delta']],
  panel_set_hold: [['reason'], ['active']],
  panel_esc_root: [],
  panel_hide: [['reason']],
  panel_touch: [],
  panel_set_period: [['period'], ['customStart', null], ['customEnd', null]],
  start_timer: [['request']],
  stop_timer: [['entryId']],
  stop_timer_at: [['entryId'], ['endTime']],
  stop_all_timers: [],
  update_running_entry: [['entryId'], ['input']],
  resolve_recovery: [['promptId'], ['choice']],
  resolve_idle_recovery: [['promptId'], ['choice']],
  get_entry: [['entryId']],
  get_project_entries: [['projectId'], ['period']],
  get_day_timeline: [['dayOffset']],
  prepare_backfill: [['start'], ['end']],
  add_manual_entry: [['input']],
  update_entry: [['entryId'], ['input']],
  delete_entry: [['entryId'], ['unlockInvoiced', false]],
  set_entry_ignored: [['entryId'], ['ignored']],
  list_ignored_entries: [],
  assign_entry: [['entryId'], ['projectId']],
  search_entries: [['query']],
  get_bucket_entries: [['start'], ['granularity']],
  list_entries: [['period']],
  list_saved_filters: [],
  save_filter: [['input']],
  delete_saved_filter: [['filterId']],
  get_meeting_proposals: [],
  get_day_review: [['dayOffset']],
  accept_day_proposals: [['dayOffset'], ['choices']],
  set_day_proposal_dismissed: [['dayOffset'], ['key'], ['dismissed']],
  suite_search: [['query']],
  suite_commands: [],
  open_suite_ask_link: [['rowId']],
  refresh_suite_contacts: [],
  invoke_suite_action: [['actionId'], ['paramsJson']],
  suite_intent_availability: [],
  resolve_sentence: [['sentence']],
  run_suite_own_action: [['actionId'], ['paramsJson']],
  retry_suite_sync: [],
  get_catalog: [],
  ensure_internal_project: [],
  dismiss_internal_hint: [],
  create_client: [['input']],
  update_client: [['clientId'], ['input']],
  delete_client: [['clientId']],
  restore_client: [['clientId']],
  permanently_delete_client: [['clientId']],
  create_project: [['input']],
  update_project: [['projectId'], ['input']],
  delete_project: [['projectId']],
  restore_project: [['projectId']],
  permanently_delete_project: [['projectId']],
  project_delete_plan: [['projectId']],
  delete_project_and_entries: [['projectId']],
  get_report: [['query']],
  export_csv: [['period']],
  export_report_csv: [['query']],
  export_timesheet_pdf: [['clientId'], ['query']],
  list_webhooks: [],
  save_webhook: [['input']],
  delete_webhook: [['id']],
  test_webhook: [['id']],
  list_webhook_deliveries: [['webhookId'], ['limit', 50]],
  companion_status: [],
  companion_start_pairing: [],
  companion_revoke: [['id']],
  mcp_status: [],
  install_mcp: [['client']],
  uninstall_mcp: [['client']],
  agent_tools_status: [],
  set_agent_tool_enabled: [['tool'], ['enabled']],
  backup_status: [],
  backup_create: [],
  backup_pick_file: [],
  backup_restore: [['path'], ['password']],
  backup_set_password: [['password']],
  backup_choose_folder: [],
  reset_all_entries: [],
  onboarding_set_phase: [['phase']],
  onboarding_complete_setup: [['input']],
  onboarding_close: [],
  onboarding_reopen_setup: [],
  nudge_act: [['nudgeId'], ['action']],
  nudge_report_height: [['nudgeId'], ['height']],
  nudge_ready: [],
  mini_timer_ready: [],
  mini_timer_report_size: [['width'], ['height']],
  mini_timer_pointer: [['phase'], ['dx'], ['dy']],
  mini_timer_reset_position: [],
} as const satisfies Record<string, readonly (readonly [string] | readonly [string, unknown])[]>;

export type CommandName = keyof typeof COMMANDS;

export interface CommandApi {
  getSnapshot(): Promise<AppSnapshot>;
  openMainWindow(page?: string | null, section?: string | null): Promise<void>;
  openSettingsWindow(tab?: string | null, section?: string | null): Promise<void>;
  openReportsWindow(): Promise<void>;
  mainSetDirty(dirty: boolean): Promise<void>;
  closeMainWindow(force: boolean): Promise<void>;
  quitApp(): Promise<void>;
  openExternal(target: string): Promise<void>;
  revealPath(path: string): Promise<void>;
  openDataFolder(): Promise<void>;
  openLogFolder(): Promise<void>;
  clearError(): Promise<void>;
  updateSettings(patch: SettingsPatch): Promise<void>;
  setToggleShortcut(accelerator: string): Promise<HotkeyState>;
  configureToggleShortcut(): Promise<void>;
  checkForUpdates(): Promise<UpdateCheck>;
  downloadUpdate(): Promise<string>;
  installUpdate(confirmedTimerIds: string[]): Promise<void>;
  whatsNewMedia(version: string, file: string): Promise<number[]>;
  whatsNewFromSwift(): Promise<boolean>;
  sendFeedback(kind: 'bug' | 'idea' | 'other', message: string, email: string | null, system: string | null, includeLogs: boolean): Promise<void>;
  panelReady(): Promise<void>;
  panelReportHeight(height: number): Promise<void>;
  panelSetModal(delta: number): Promise<void>;
  panelSetHold(reason: 'ime' | 'drag', active: boolean): Promise<void>;
  panelEscRoot(): Promise<void>;
  panelHide(reason: string): Promise<void>;
  panelTouch(): Promise<void>;
  panelSetPeriod(period: 'thisMonth' | 'custom', customStart?: string | null, customEnd?: string | null): Promise<void>;
  startTimer(request: StartTimerRequest): Promise<string>;
  stopTimer(entryId: string): Promise<void>;
  stopTimerAt(entryId: string, endTime: string): Promise<void>;
  stopAllTimers(): Promise<void>;
  updateRunningEntry(entryId: string, input: RunningEntryUpdate): Promise<void>;
  resolveRecovery(promptId: string, choice: 'resume' | 'stopAtHeartbeat' | 'discard'): Promise<void>;
  resolveIdleRecovery(promptId: string, choice: 'asBreak' | 'keep' | 'discardStop'): Promise<void>;
  getEntry(entryId: string): Promise<EntryView | null>;
  getProjectEntries(projectId: string, period: string): Promise<EntryView[]>;
  getDayTimeline(dayOffset: number): Promise<DayTimeline>;
  prepareBackfill(start: string, end: string): Promise<BackfillProposal>;
  addManualEntry(input: ManualEntryInput): Promise<string>;
  updateEntry(entryId: string, input: EntryUpdate): Promise<void>;
  deleteEntry(entryId: string, unlockInvoiced?: boolean): Promise<void>;
  setEntryIgnored(entryId: string, ignored: boolean): Promise<void>;
  listIgnoredEntries(): Promise<UnassignedEntry[]>;
  assignEntry(entryId: string, projectId: string): Promise<void>;
  searchEntries(query: string): Promise<EntrySearchResult>;
  getBucketEntries(start: string, granularity: 'day' | 'week' | 'month'): Promise<EntryView[]>;
  listEntries(period: string): Promise<EntryView[]>;
  listSavedFilters(): Promise<SavedFilter[]>;
  saveFilter(input: SavedFilterInput): Promise<SavedFilter>;
  deleteSavedFilter(filterId: string): Promise<void>;
  getMeetingProposals(): Promise<MeetingProposal[]>;
  getDayReview(dayOffset: number): Promise<DayReview>;
  acceptDayProposals(dayOffset: number, choices: ProposalChoice[]): Promise<ProposalAcceptResult>;
  setDayProposalDismissed(dayOffset: number, key: string, dismissed: boolean): Promise<DayReview>;
  suiteSearch(query: string): Promise<SuiteSearchHit[]>;
  suiteCommands(): Promise<SuiteCommand[]>;
  openSuiteAskLink(rowId: string): Promise<void>;
  refreshSuiteContacts(): Promise<boolean>;
  invokeSuiteAction(actionId: string, paramsJson: string): Promise<SuiteActionResult>;
  suiteIntentAvailability(): Promise<IntentAvailability>;
  resolveSentence(sentence: string): Promise<SentenceProposal[]>;
  runSuiteOwnAction(actionId: string, paramsJson: string): Promise<string>;
  retrySuiteSync(): Promise<boolean>;
  getCatalog(): Promise<Catalog>;
  ensureInternalProject(): Promise<{ id: string; name: string; [key: string]: unknown }>;
  dismissInternalHint(): Promise<void>;
  createClient(input: ClientInput): Promise<string>;
  updateClient(clientId: string, input: ClientInput): Promise<void>;
  deleteClient(clientId: string): Promise<'archived' | 'deleted'>;
  restoreClient(clientId: string): Promise<void>;
  permanentlyDeleteClient(clientId: string): Promise<void>;
  createProject(input: ProjectInput): Promise<string>;
  updateProject(projectId: string, input: ProjectInput): Promise<void>;
  deleteProject(projectId: string): Promise<'archived' | 'deleted'>;
  restoreProject(projectId: string): Promise<void>;
  permanentlyDeleteProject(projectId: string): Promise<void>;
  projectDeletePlan(projectId: string): Promise<ProjectDeletePlan>;
  deleteProjectAndEntries(projectId: string): Promise<'archived' | 'deleted'>;
  getReport(query: ReportQuery): Promise<unknown>;
  exportCsv(period: string): Promise<SavedPath>;
  exportReportCsv(query: ReportQuery): Promise<SavedPath>;
  exportTimesheetPdf(clientId: string, query: ReportQuery): Promise<SavedPath>;
  listWebhooks(): Promise<WebhookSummary[]>;
  saveWebhook(input: WebhookInput): Promise<string>;
  deleteWebhook(id: string): Promise<void>;
  testWebhook(id: string): Promise<WebhookTestResult>;
  listWebhookDeliveries(webhookId: string | null, limit?: number): Promise<WebhookDeliveryView[]>;
  companionStatus(): Promise<CompanionStatus>;
  companionStartPairing(): Promise<PairingOffer>;
  companionRevoke(id: string): Promise<unknown>;
  mcpStatus(): Promise<McpStatus>;
  installMcp(client: string): Promise<void>;
  uninstallMcp(client: string): Promise<void>;
  agentToolsStatus(): Promise<AgentToolStatus[]>;
  setAgentToolEnabled(tool: string, enabled: boolean): Promise<ToolToggleResult>;
  backupStatus(): Promise<BackupStatus>;
  backupCreate(): Promise<{ path: string }>;
  backupPickFile(): Promise<BackupFileInfo | null>;
  backupRestore(path: string, password: string | null): Promise<void>;
  backupSetPassword(password: string): Promise<void>;
  backupChooseFolder(): Promise<string | null>;
  resetAllEntries(): Promise<void>;
  onboardingSetPhase(phase: string): Promise<void>;
  onboardingCompleteSetup(input: OnboardingSetupInput): Promise<SetupResult>;
  onboardingClose(): Promise<void>;
  onboardingReopenSetup(): Promise<void>;
  nudgeAct(nudgeId: string, action: string): Promise<void>;
  nudgeReportHeight(nudgeId: string, height: number): Promise<void>;
  nudgeReady(): Promise<void>;
  miniTimerReady(): Promise<MiniTimerView>;
  miniTimerReportSize(width: number, height: number): Promise<void>;
  miniTimerPointer(phase: string, dx: number, dy: number): Promise<void>;
  miniTimerResetPosition(): Promise<void>;
}
