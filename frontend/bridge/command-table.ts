// The command API: one method per invoke command, each building its argument object with
// the fixed JSON keys. A failure rejects with the error value (one translated text). The
// table and the methods' types are generated from the native side's command rows.
export { COMMANDS, type CommandApi, type CommandName } from './wire.gen';
