import { afterEach, describe, expect, it } from 'vitest';
import { fillNamed, fillPrintf } from './placeholders';
import { kitText, language, localeTagFor, setLanguage, systemLanguage, uiText } from './locale.svelte';

afterEach(() => setLanguage('en'));

describe('printf placeholders', () => {
  const cases: Array<[string, string, unknown[], string]> = [
    ['positional then sequential', '%1$@, %2$@ and %@', ['a', 'b'], 'a, b and a'],
    ['%d then %%', '%d%%', [5], '5%'],
    ['no arguments: %% only', '100%% of %@', [], '100% of %@'],
    ['long marks', '%lld entries, %1$lld again', [3], '3 entries, 3 again'],
    ['missing argument inserts nothing', '%@ and %@', ['x'], 'x and '],
    ['null inserts nothing', '[%@]', [null], '[]'],
    ['%u stays', '%u and %@', ['x'], '%u and x'],
    ['no number formatting', '%@', [1234.5], '1234.5'],
    ['%%d is a percent and d', '%%d %d', [7], '%d 7'],
  ];
  it.each(cases)('%s', (_name, text, args, expected) => {
    expect(fillPrintf(text, args as never[])).toBe(expected);
  });
});

describe('named placeholders', () => {
  it('replaces known names and keeps the others', () => {
    expect(fillNamed('{index} of {total}', { index: 2 })).toBe('2 of {total}');
    expect(fillNamed('{a}{a}', { a: 'x' })).toBe('xx');
    expect(fillNamed('{a}', undefined)).toBe('{a}');
  });
});

describe('lookup', () => {
  it('falls back to the key itself', () => {
    expect(uiText('no.such.key')).toBe('no.such.key');
    expect(kitText('no.such.key')).toBe('no.such.key');
  });

  const texts: Array<['de' | 'en', string, string]> = [
    ['en', 'main.page.heute', 'Today'],
    ['en', 'save.saved', 'Saved automatically'],
    ['de', 'period.weekLabel', 'KW {week} {year}'],
    ['de', 'date.placeholder', 'TT.MM.JJJJ'],
    ['en', 'date.placeholder', 'MM/DD/YYYY'],
  ];
  it.each(texts)('%s %s', (lang, key, expected) => {
    setLanguage(lang);
    const text = key.startsWith('main.') ? uiText(key) : kitText(key);
    expect(text).toBe(expected);
  });

  it('kitText common.nOfM with one variable in English', () => {
    setLanguage('en');
    expect(kitText('common.nOfM', { index: 2 })).toBe('2 of {total}');
  });

  it('has no automatic .desktop variant', () => {
    setLanguage('en');
    expect(uiText('settings.general.startup.hint')).not.toBe(uiText('settings.general.startup.hint.desktop'));
  });
});

describe('UI language', () => {
  const cases: Array<[readonly string[], 'de' | 'en']> = [
    [['de-AT', 'en'], 'de'],
    [['DE'], 'de'],
    [['en-GB', 'de'], 'en'],
    [['fr-FR'], 'en'],
    [[], 'en'],
  ];
  it.each(cases)('system %j gives %s', (preferred, expected) => {
    expect(systemLanguage(preferred)).toBe(expected);
  });

  it('any value but de and en follows the system language', () => {
    setLanguage('de');
    setLanguage('fr');
    expect(language()).toBe(systemLanguage());
  });
});

describe('locale tag', () => {
  const cases: Array<[string, 'de' | 'en', Parameters<typeof localeTagFor>[1], string | undefined, string]> = [
    ['UI language with the system region and preferences', 'en', { tag: 'de-DE', firstWeekday: 2, hourCycle: 'h23' }, 'en-US', 'en-DE-u-fw-mon-hc-h23'],
    ['Sunday and the 12-hour clock', 'de', { tag: 'en-US', firstWeekday: 1, hourCycle: 'h12' }, undefined, 'de-US-u-fw-sun-hc-h12'],
    ['an unknown weekday number reads as Monday', 'en', { tag: 'en-GB', firstWeekday: 9, hourCycle: 'h23' }, undefined, 'en-GB-u-fw-mon-hc-h23'],
    ['no preferences: the browser language', 'de', null, 'en-CH', 'de-CH'],
    ['a base without region', 'en', null, 'de', 'en-US'],
    ['nothing known, German', 'de', null, undefined, 'de-DE'],
    ['a rejected tag', 'en', null, 'not a tag', 'en-US'],
  ];
  it.each(cases)('%s', (_name, lang, prefs, browser, expected) => {
    expect(localeTagFor(lang, prefs, browser)).toBe(expected);
  });
});
