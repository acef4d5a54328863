// Values fixed when the page is built (see vite.config.ts).

/** The maker's mailbox for feedback sent by mail. */
declare const __TAVO_FEEDBACK_MAILBOX__: string;
