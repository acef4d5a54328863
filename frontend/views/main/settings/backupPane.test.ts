import { describe, expect, it } from 'vitest';
import de from '../../../locales/de.json';
import en from '../../../locales/en.json';
import { PasswordPrompt, fileNameOf, rangeText, trimBlanks, withoutEscapedBreaks } from './backupPane.svelte';

describe('backup pane texts', () => {
  it('names a file by its last path component, whichever separator is used', () => {
    expect(fileNameOf('/home/a/Tavo-2026-12-18.tavobackup')).toBe('Tavo-2026-12-18.tavobackup');
    expect(fileNameOf('C:\\Users\\a\\Sicherung.tavobackup')).toBe('Sicherung.tavobackup');
    expect(fileNameOf('/mnt/Backups/Tavo/')).toBe('Tavo');
    expect(fileNameOf('D:\\Backups\\Tavo\\\\')).toBe('Tavo');
    expect(fileNameOf('mixed/folder\\file.tavobackup')).toBe('file.tavobackup');
    expect(fileNameOf('plain')).toBe('plain');
  });

  it('gives the range only when both ends are there', () => {
    const date = (t: string) => t.slice(0, 10);
    expect(rangeText('2026-01-02T09:00:00Z', '2026-03-04T10:00:00Z', date)).toBe(' (2026-01-02 – 2026-03-04)');
    expect(rangeText(null, '2026-03-04T10:00:00Z', date)).toBe('');
    expect(rangeText('2026-01-02T09:00:00Z', null, date)).toBe('');
    expect(rangeText(null, null, date)).toBe('');
  });

  it('drops a backslash only where it stands before a line break', () => {
    expect(withoutEscapedBreaks('a\\\n\\\nb')).toBe('a\n\nb');
    expect(withoutEscapedBreaks('C:\\Daten\\\nweiter')).toBe('C:\\Daten\nweiter');
    expect(withoutEscapedBreaks('a\\\r\nb')).toBe('a\r\nb');
    expect(withoutEscapedBreaks('kein \\ Umbruch')).toBe('kein \\ Umbruch');
  });

  it('removes the escapes of the restore question in both languages', () => {
    for (const catalogue of [de, en] as Record<string, string>[]) {
      const message = catalogue['backup.confirmRestore.message'] ?? '';
      expect(message).toMatch(/\\\n/);
      expect(withoutEscapedBreaks(message)).not.toMatch(/\\\n/);
      expect(withoutEscapedBreaks(message).split('\n')).toHaveLength(3);
    }
  });

  it('trims blanks and tabs around a password but nothing else', () => {
    expect(trimBlanks(' \tgeheim\t ')).toBe('geheim');
    expect(trimBlanks('in der mitte')).toBe('in der mitte');
    expect(trimBlanks('\ngeheim\n')).toBe('\ngeheim\n');
    expect(trimBlanks(' \t ')).toBe('');
  });
});

describe('backup password prompt', () => {
  it('answers the entered text and empties the field for the next request', async () => {
    const prompt = new PasswordPrompt();
    const answer = prompt.request('a.tavobackup');
    expect(prompt.open).toBe(true);
    expect(prompt.fileName).toBe('a.tavobackup');
    prompt.text = 'geheim';
    prompt.submit();
    await expect(answer).resolves.toBe('geheim');
    expect(prompt.open).toBe(false);
    const next = prompt.request('b.tavobackup');
    expect(prompt.text).toBe('');
    prompt.cancel();
    await expect(next).resolves.toBeNull();
  });

  it('answers null for an empty field', async () => {
    const prompt = new PasswordPrompt();
    const answer = prompt.request('a.tavobackup');
    prompt.submit();
    await expect(answer).resolves.toBeNull();
  });

  it('cancels a waiting request when a new one comes', async () => {
    const prompt = new PasswordPrompt();
    const first = prompt.request('a.tavobackup');
    prompt.text = 'halb getippt';
    const second = prompt.request('b.tavobackup');
    await expect(first).resolves.toBeNull();
    expect(prompt.open).toBe(true);
    expect(prompt.fileName).toBe('b.tavobackup');
    expect(prompt.text).toBe('');
    prompt.text = 'x';
    prompt.submit();
    await expect(second).resolves.toBe('x');
  });
});
