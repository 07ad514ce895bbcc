// @vitest-environment jsdom
// The mail search box mounted with a stand-in back end: the search-by-meaning switch is
// offered only where the back end answers for the index, asks before the model download,
// stays off when the user declines or the model cannot be prepared, and turns off at once.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import { get } from 'svelte/store';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import MailSearchBox from '../../mail/MailSearchBox.svelte';
import { answerDialog, dialogRequest } from '../../client/dialogs';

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
  target = document.createElement('div');
  document.body.append(target);
});
afterEach(() => {
  if (shown) unmount(shown);
  shown = null;
  target.remove();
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
