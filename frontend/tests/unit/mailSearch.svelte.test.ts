// @vitest-environment jsdom
// The mail search box mounted with a stand-in back end: contact suggestions from the
// search answer (order, texts, prefixes, stale answers, the closing pause after the field
// loses focus); the search-by-meaning switch is offered only where the back end answers
// for the index, asks before the model download, stays off when the user declines or the
// model cannot be prepared, and turns off at once.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import { get } from 'svelte/store';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import MailSearchBox from '../../mail/MailSearchBox.svelte';
import { answerDialog, dialogRequest } from '../../client/dialogs';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 6; i++) await tick(); flushSync(); };
const downloadQuestion = 'Поиск по смыслу работает на вашем устройстве: письма никуда не отправляются. Нужно один раз скачать модель (≈470 МБ) и проиндексировать почту — это идёт в фоне. Скачать?';

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
/** The box with its two-way values kept where the test can read them. */
async function showBox(query = '', onpick: (kind: 'from' | 'to', p: { addr: string; name: string }) => void = () => {}) {
  const props = $state({ query, semantic: false });
  shown = mount(MailSearchBox, {
    target,
    props: {
      get query() { return props.query; }, set query(v: string) { props.query = v; },
      get semantic() { return props.semantic; }, set semantic(v: boolean) { props.semantic = v; },
      sender: null, recipient: null, onpick, onclearsender: () => {}, onclearrecipient: () => {},
    },
  });
  await settle();
  return props;
}
const meaningButton = () => [...target.querySelectorAll('button')].find((b) => /По смыслу|Готовлю…/.test(b.textContent!)) as HTMLButtonElement | undefined;
const field = () => target.querySelector('input#search') as HTMLInputElement;

beforeEach(() => {
  clearBed();
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
  answerDialog(false);
});

describe('search by meaning switch', () => {
  it('is not offered when the back end has no index', async () => {
    const props = await showBox('смета');
    expect(meaningButton()).toBeUndefined();
    expect(props.semantic).toBe(false);
    expect(field().placeholder).toBe('Поиск ( / ) — текст, отправитель, получатель');
    expect(target.querySelector('button[aria-label="Очистить поиск"]')).not.toBeNull();
  });

  it('asks before the download, and turns on only after the model is prepared', async () => {
    bed.handlers.semanticStatus = () => ({ enabled: false, ready: false, downloaded: false });
    let prepared!: () => void;
    bed.handlers.semanticEnable = () => new Promise<void>((r) => (prepared = r));
    const props = await showBox();
    const button = meaningButton()!;
    expect([button.textContent!.trim(), button.title, button.getAttribute('aria-pressed')])
      .toEqual(['По смыслу', 'Искать по смыслу (модель на устройстве)', 'false']);

    button.click();
    await settle();
    expect(get(dialogRequest)).toMatchObject({ message: downloadQuestion, ok: 'Скачать' });
    expect(meaningButton()!.textContent!.trim()).toBe('Готовлю…');
    answerDialog(true);
    await settle();
    expect(callsOf('semanticEnable')).toHaveLength(1);
    expect(props.semantic).toBe(false);
    prepared();
    await settle();
    expect(props.semantic).toBe(true);
    expect([meaningButton()!.textContent!.trim(), meaningButton()!.title, meaningButton()!.getAttribute('aria-pressed')])
      .toEqual(['По смыслу', 'Поиск по смыслу включён — нажмите, чтобы искать по словам', 'true']);
    expect(field().placeholder).toBe('Опишите, что ищете — найду по смыслу');

    const asked = bed.calls.length;
    meaningButton()!.click();
    flushSync();
    expect(props.semantic).toBe(false);
    expect(bed.calls.length).toBe(asked);
  });

  it.each([
    ['the download is declined', { ready: false, downloaded: false }, false, () => {}],
    ['the model cannot be prepared', { ready: false, downloaded: true }, true, () => { throw new Error('нет места на диске'); }],
  ])('stays off when %s', async (_case, status, enableAsked, enable) => {
    bed.handlers.semanticStatus = () => status;
    bed.handlers.semanticEnable = enable;
    const props = await showBox();
    meaningButton()!.click();
    await settle();
    if (get(dialogRequest)) answerDialog(false);
    await settle();
    expect(callsOf('semanticEnable').length > 0).toBe(enableAsked);
    expect(props.semantic).toBe(false);
    expect(meaningButton()!.textContent!.trim()).toBe('По смыслу');
  });

  it('a ready model turns on without a question; then typing suggests no contacts', async () => {
    bed.handlers.semanticStatus = () => ({ enabled: true, ready: true, downloaded: true });
    bed.handlers.searchContacts = () => [{ email: 'belov@x.ru', name: 'Белов', received: 3 }];
    const props = await showBox();
    meaningButton()!.click();
    await settle();
    expect(get(dialogRequest)).toBeNull();
    expect(callsOf('semanticEnable')).toHaveLength(0);
    expect(props.semantic).toBe(true);
    field().value = 'счёт от подрядчика';
    field().dispatchEvent(new Event('input', { bubbles: true }));
    await settle();
    expect(callsOf('searchContacts')).toHaveLength(0);
    expect(target.querySelector('[role="listbox"]')).toBeNull();
  });
});

describe('contact suggestions', () => {
  // As the back end answers search_contacts.
  const belov = { email: 'Belov@X.ru', name: 'Игорь Белов', received: 3, sent: 1, copied: 1, lastAt: 1_700_000_000, title: 'Прораб', phone: '', org: 'ООО Стройка', kind: 'external' };
  const robot = { email: 'noreply@bank.ru', name: '', received: 7, sent: 0, copied: 0, lastAt: 0, title: '', phone: '', org: '', kind: 'service' };
  const quiet = { email: 'quiet@x.ru', name: 'Тихий', received: 0, sent: 0, copied: 0, lastAt: 0, title: '', phone: '', org: '', kind: 'external' };
  const typeIn = async (text: string) => {
    field().value = text;
    field().dispatchEvent(new Event('input', { bubbles: true }));
    await settle();
  };
  const shownOptions = () => [...target.querySelectorAll('[role="option"]')].map((o) => [
    o.querySelector('.avatar')?.textContent ?? '', o.textContent!.replace(/\s+/g, ' ').trim(), o.getAttribute('aria-selected'),
  ] as [string, string, string | null]);

  it.each([
    ['бел', [
      ['', 'Искать «бел» везде тема, текст, имена, адреса, вложения', 'true'],
      ['И', 'И От Игорь Белов Belov@X.ru письма от него: 3 · Прораб · ООО Стройка', 'false'],
      ['И', 'И Кому Игорь Белов Belov@X.ru письма ему: 2 · Прораб · ООО Стройка', 'false'],
      ['N', 'N От noreply@bank.ru письма от него: 7', 'false'],
    ]],
    ['Кому: бел', [
      ['И', 'И Кому Игорь Белов Belov@X.ru письма ему: 2 · Прораб · ООО Стройка', 'true'],
      ['N', 'N Кому noreply@bank.ru письма ему: 0', 'false'],
      ['Т', 'Т Кому Тихий quiet@x.ru письма ему: 0', 'false'],
    ]],
  ])('for «%s» offer the text search, then each contact as sender and recipient', async (text, expected) => {
    bed.handlers.searchContacts = () => [belov, robot, quiet];
    await showBox();
    await typeIn(text);
    expect(callsOf('searchContacts').at(-1)!.args).toEqual(['бел', 5, null, false]);
    expect(shownOptions()).toEqual(expected);
  });

  it('picking a contact sets the filter and empties the query; a stale or failed answer shows no contacts', async () => {
    const picked: unknown[] = [];
    const answers: ((list: unknown) => void)[] = [];
    bed.handlers.searchContacts = () => new Promise((r) => answers.push(r));
    const props = await showBox('', (kind, p) => picked.push([kind, p]));
    await typeIn('бе');
    await typeIn('бел');
    answers[1]([belov]);
    await settle();
    answers[0]([quiet]);
    await settle();
    expect(shownOptions().map((o) => o[1].split(' ').slice(0, 3).join(' '))).toEqual(['Искать «бел» везде', 'И От Игорь', 'И Кому Игорь']);
    field().dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
    field().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    expect(picked).toEqual([['from', { addr: 'belov@x.ru', name: 'Игорь Белов' }]]);
    expect(props.query).toBe('');

    bed.handlers.searchContacts = () => { throw new Error('хранилище: занято'); };
    await typeIn('петров');
    expect(shownOptions().map((o) => o[1])).toEqual(['Искать «петров» везде тема, текст, имена, адреса, вложения']);
    await typeIn('от: п');
    expect(target.querySelector('.hint')?.textContent).toBe('Начните вводить имя или адрес');
    expect(shownOptions()).toEqual([]);
  });

  it.each([
    ['shortened below two letters', async () => typeIn('б')],
    ['cleared by its button', async () => { (target.querySelector('button[aria-label="Очистить поиск"]') as HTMLButtonElement).click(); await settle(); }],
    ['emptied by picking a contact', async () => { field().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })); await settle(); }],
  ])('an answer that comes after the field was %s brings no suggestions back', async (_n, leave) => {
    const answers: ((list: unknown) => void)[] = [];
    bed.handlers.searchContacts = () => new Promise((r) => answers.push(r));
    await showBox();
    await typeIn('бе');
    answers[0]([belov]);
    await settle();
    await typeIn('бел');
    await leave();
    answers[1]([belov]);
    await settle();
    expect(target.querySelector('[role="listbox"]')).toBeNull();
  });

  it('the popup closes 120 ms after the field loses focus, unless it is focused again first', async () => {
    bed.handlers.searchContacts = () => [belov];
    await showBox();
    await typeIn('бел');
    vi.useFakeTimers();
    try {
      const popup = () => target.querySelector('[role="listbox"]');
      field().dispatchEvent(new FocusEvent('blur'));
      vi.advanceTimersByTime(119);
      await settle();
      expect(popup()).not.toBeNull();
      vi.advanceTimersByTime(1);
      await settle();
      expect(popup()).toBeNull();
      field().dispatchEvent(new FocusEvent('focus'));
      await settle();
      field().dispatchEvent(new FocusEvent('blur'));
      vi.advanceTimersByTime(60);
      field().dispatchEvent(new FocusEvent('focus'));
      await settle();
      vi.advanceTimersByTime(500);
      await settle();
      expect(popup()).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('operators in the search text', () => {
  it('Enter after a typed address makes it the filter and leaves the further words', async () => {
    const picked: unknown[] = [];
    const props = await showBox('кому: Anna@X.ru', (kind, p) => picked.push([kind, p]));
    field().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    expect(picked).toEqual([['to', { addr: 'anna@x.ru', name: '' }]]);
    expect(props.query).toBe('');
  });
});
