// The backup pane's texts and its password prompt: the file name of a path, the range of a
// backup's entries, the restore question's text and the one prompt that asks for a password.

/** The last path component after trailing separators are stripped; "/" and "\" both count. */
export function fileNameOf(path: string): string {
  const trimmed = path.replace(/[/\\]+$/, '');
  const parts = trimmed.split(/[/\\]/);
  return parts[parts.length - 1] ?? '';
}

/** " (earliest – latest)" in the given date form, or empty when either end is missing. */
export function rangeText(earliest: string | null, latest: string | null, date: (instant: string) => string): string {
  if (!earliest || !latest) return '';
  return ` (${date(earliest)} – ${date(latest)})`;
}

/** The text with every backslash that stands right before a line break removed. */
export function withoutEscapedBreaks(text: string): string {
  return text.replace(/\\(\r?\n)/g, '$1');
}

/** A password as it is saved: without leading and trailing blanks and tabs. */
export function trimBlanks(text: string): string {
  return text.replace(/^[ \t]+|[ \t]+$/g, '');
}

/** The interval choices of automatic backups, in days. */
export const INTERVALS = [
  { days: 1, key: 'backup.auto.interval.daily' },
  { days: 7, key: 'backup.auto.interval.weekly' },
  { days: 14, key: 'backup.auto.interval.biweekly' },
] as const;

/** The one password prompt: a new request cancels the one still waiting. */
export class PasswordPrompt {
  open = $state(false);
  fileName = $state('');
  text = $state('');
  private pending: ((answer: string | null) => void) | null = null;

  /** Asks for the password of a file; null when cancelled or left empty. */
  request(fileName: string): Promise<string | null> {
    this.settle(null);
    this.fileName = fileName;
    this.text = '';
    this.open = true;
    return new Promise((resolve) => {
      this.pending = resolve;
    });
  }

  submit(): void {
    this.settle(this.text === '' ? null : this.text);
  }

  cancel(): void {
    this.settle(null);
  }

  private settle(answer: string | null): void {
    const pending = this.pending;
    this.pending = null;
    this.open = false;
    this.text = '';
    pending?.(answer);
  }
}

export const passwordPrompt = new PasswordPrompt();
