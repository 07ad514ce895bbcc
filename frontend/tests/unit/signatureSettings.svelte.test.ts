// @vitest-environment jsdom
// Settings → «Подписи» mounted with a stand-in back end: it opens on the default signature
// (or a new «Основная» with the templates open), refuses an empty or too heavy signature and
// selects the one just saved, makes one the default, deletes to the trash with the notice,
// offers the visible brands' templates (a hidden one falls back to «Ворна»), drops templates
// drawn for a tab already left, keeps the cards when drawing fails, asks before a template
// replaces text, saves an own template under «Мой шаблон» when unnamed, keeps the person
// fields, and lets only the running request's streamed pieces into the editor.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import { get } from 'svelte/store';

const drawing = vi.hoisted(() => ({ fail: null as Error | null, pending: [] as { brand: string; done: () => void }[], hold: false }));

vi.mock('../../client/commandClient', () => import('./standInClientByName'));
vi.mock('../../client/events', async (original) => (await import('./standInEvents')).withStandInEvents(await original<object>()));
// The marks are canvas drawings, which the test page cannot make: the layouts get stand-in marks.
vi.mock('../../writing/signatureTemplates', async (original) => {
  const real = await original<typeof import('../../writing/signatureTemplates')>();
  return {
    ...real,
    brandTemplates: (brand: string, person: Parameters<typeof real.layoutTemplates>[1]) => new Promise((resolve, reject) => {
      const done = () => (drawing.fail ? reject(drawing.fail) : resolve(real.layoutTemplates(brand, person, 'data:image/png;base64,V0lERQ==', 'data:image/png;base64,U1FS')));
      if (drawing.hold) drawing.pending.push({ brand, done });
      else done();
    }),
  };
});

import { bed, callsOf, clearBed } from './standInClient';
import { listeners, raise } from './standInEvents';
import SignatureSettings from '../../settings/SignatureSettings.svelte';
import { answerDialog, dialogRequest } from '../../client/dialogs';
import { currentPalette, themeVisibility } from '../../settings/theme';
import { newTarget, takeDown } from './viewHost';

interface Sig { id: number; name: string; html: string; text: string; isDefault: boolean }

const settle = async () => { for (let i = 0; i < 10; i++) await tick(); flushSync(); };
let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let trashed: unknown[] = [];
let settings: Record<string, string> = {};
const onTrashed = (e: Event) => trashed.push((e as CustomEvent).detail);

/** A back end keeping its signatures and settings as the real one answers them. */
function backEnd(initial: Sig[]) {
  let list = initial.map((s) => ({ ...s }));
  let nextId = 100;
  Object.assign(bed.handlers, {
    signatures: () => list,
    saveSignature: (s: Sig) => {
      if (s.id) list = list.map((x) => (x.id === s.id ? { ...s, isDefault: x.isDefault } : x));
      else list = [...list, { ...s, id: nextId++, isDefault: list.length === 0 }];
      return list;
    },
    setDefaultSignature: (id: number) => (list = list.map((x) => ({ ...x, isDefault: x.id === id }))),
    deleteSignature: (id: number) => (list = list.filter((x) => x.id !== id)),
    get_setting: ({ key }: { key: string }) => settings[key] ?? null,
    set_setting: ({ key, value }: { key: string; value: string }) => { settings[key] = value; return null; },
    accounts: () => [],
    chat_status: () => [],
  });
}
const accounts = [
  { id: 'demo', provider: 'demo', email: 'demo@vorna.ru', label: 'Демо', senderName: 'Демо' },
  { id: 'a1', provider: 'imap', email: 'anna@firma.ru', label: 'Работа', senderName: 'Анна Соколова' },
];
async function open(list: Sig[], props: Record<string, unknown> = {}) {
  backEnd(list);
  shown = mount(SignatureSettings, { target, props: { accounts, ...props } });
  await settle();
}

const editorText = () => target.querySelector('.signature-editor')!.textContent ?? '';
const note = () => target.querySelector('[role=alert], [role=status]')?.textContent ?? '';
const button = (text: string) => [...target.querySelectorAll<HTMLButtonElement>('button')]
  .find((b) => b.textContent!.trim() === text || b.getAttribute('aria-label') === text || b.textContent!.trim().startsWith(text))!;
const click = async (text: string) => { button(text).click(); await settle(); };
const names = () => [...target.querySelectorAll('.list .name')].map((n) => n.childNodes[0].textContent);
const currentName = () => target.querySelector('.item.current .name')?.childNodes[0].textContent;
const nameField = () => target.querySelector<HTMLInputElement>('.form > label input')!;
const tabs = () => [...target.querySelectorAll('[role=tab]')].map((t) => t.textContent!.trim());
const selectedTab = () => target.querySelector('[role=tab][aria-selected=true]')!.textContent!.trim();
const cardNames = () => [...target.querySelectorAll('.card b')].map((b) => b.textContent);
async function answer(value: unknown) { answerDialog(value); await settle(); }

const sig = (id: number, name: string, html: string, isDefault = false): Sig => ({ id, name, html, text: html.replace(/<[^>]+>/g, '\n').trim(), isDefault });

beforeEach(() => {
  clearBed();
  settings = {};
  trashed = [];
  drawing.fail = null;
  drawing.hold = false;
  drawing.pending = [];
  listeners.clear();
  themeVisibility.map = {};
  themeVisibility.domains = [];
  currentPalette.id = 'vorna';
  target = newTarget();
  window.addEventListener('vrk-trashed', onTrashed);
});
afterEach(() => {
  shown = takeDown(target, shown);
  window.removeEventListener('vrk-trashed', onTrashed);
  vi.useRealTimers();
});

describe('the list and saving', () => {
  it('opens on the default signature with its marks in the list', async () => {
    await open([sig(1, 'Короткая', '<p>Анна</p>'), sig(2, 'Полная', '<p>Анна Соколова</p><img src="data:image/png;base64,QQ==">', true)]);
    expect(currentName()).toBe('Полная');
    expect(editorText()).toContain('Анна Соколова');
    expect(target.querySelector('.item.current .star')!.getAttribute('title')).toBe('Основная — подставляется в новые письма и ответы');
    expect(target.querySelector('.item.current .pic')).not.toBeNull();
    expect(target.querySelectorAll('.pic')).toHaveLength(1);
    expect(button('Шаблоны с логотипом').getAttribute('aria-expanded')).toBe('false');
  });

  it('with none starts «Основная» with the templates open, and selects the new entry once saved', async () => {
    vi.useFakeTimers();
    await open([]);
    expect(nameField().value).toBe('Основная');
    expect(button('Шаблоны с логотипом').getAttribute('aria-expanded')).toBe('true');
    await click('Сохранить');
    expect(note()).toBe('Подпись пустая');
    expect(callsOf('saveSignature')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(250);
    await click('Взять');
    await click('Сохранить');
    expect(callsOf('saveSignature')[0].args[0]).toMatchObject({ id: 0, name: 'Основная', isDefault: true });
    expect(note()).toBe('Сохранено');
    expect(names()).toEqual(['Основная']);
    expect(currentName()).toBe('Основная');
    await click('Новая подпись');
    expect(nameField().value).toBe('Новая подпись');
    expect(currentName()).toBeUndefined();
  });

  it('refuses HTML of 1,500,001 characters and saves 1,500,000', async () => {
    const withPicture = (n: number) => '<p>Анна</p><img src="data:image/png;base64,' + 'A'.repeat(n) + '">';
    await open([sig(1, 'Проба', withPicture(10), true)]);
    await click('Сохранить');
    const overhead = (callsOf('saveSignature')[0].args[0] as Sig).html.length - 10;
    unmount(shown!);
    for (const [length, saves] of [[1_500_001, false], [1_500_000, true]] as const) {
      clearBed();
      await open([sig(1, 'Проба', withPicture(length - overhead), true)]);
      await click('Сохранить');
      expect(callsOf('saveSignature').length, String(length)).toBe(saves ? 1 : 0);
      if (saves) expect((callsOf('saveSignature')[0].args[0] as Sig).html).toHaveLength(length);
      else expect(note()).toBe('Подпись слишком тяжёлая — уменьшите картинку');
      unmount(shown!);
      shown = null;
    }
  });

  it('makes the chosen one the default, and shows a failure without changing the list', async () => {
    await open([sig(1, 'Основная', '<p>Анна</p>', true), sig(2, 'Английская', '<p>Anna</p>')]);
    await click('Английская');
    bed.handlers.setDefaultSignature = () => { throw new Error('база занята'); };
    await click('Сделать основной');
    expect(note()).toBe('база занята');
    expect(target.querySelectorAll('.star')).toHaveLength(1);
    backEnd([sig(1, 'Основная', '<p>Анна</p>', true), sig(2, 'Английская', '<p>Anna</p>')]);
    await click('Сделать основной');
    expect(button('Сделать основной')).toBeUndefined();
    expect(target.querySelector('.default-note')!.textContent).toBe('Основная: подставляется в новые письма и ответы');
    expect(target.querySelector('.item.current .star')).not.toBeNull();
  });

  it('deletes after asking, raises the trash notice and goes back to the default', async () => {
    await open([sig(1, 'Основная', '<p>Анна</p>', true), sig(2, 'Английская', '<p>Anna</p>')]);
    await click('Английская');
    await click('Удалить подпись');
    expect(get(dialogRequest)).toMatchObject({ message: 'Удалить подпись «Английская»? Она будет в корзине 30 дней.', ok: 'Удалить', danger: true });
    await answer(false);
    expect(callsOf('deleteSignature')).toHaveLength(0);
    await click('Удалить подпись');
    await answer(true);
    expect(callsOf('deleteSignature')[0].args).toEqual([2]);
    expect(trashed).toEqual([{ kind: 'signature', title: 'Английская' }]);
    expect(names()).toEqual(['Основная']);
    expect(currentName()).toBe('Основная');
    await click('Удалить подпись');
    await answer(true);
    expect(nameField().value).toBe('Основная');
    expect(currentName()).toBeUndefined();
  });
});

describe('templates', () => {
  it.each([
    ['the current palette is a visible brand', 'gomola', { gomola: 'on' }, ['Ворна', 'Гомола', 'Мои шаблоны'], 'Гомола'],
    ['the current palette is hidden', 'gomola', { gomola: 'off', fenira: 'on' }, ['Ворна', 'Фенира', 'Мои шаблоны'], 'Ворна'],
    ['the palette is no brand', 'graphite', {}, ['Ворна', 'Мои шаблоны'], 'Ворна'],
  ] as const)('first tab when %s', async (_name, palette, map, expectedTabs, first) => {
    currentPalette.id = palette;
    themeVisibility.map = { ...map };
    await open([]);
    expect(tabs()).toEqual(expectedTabs);
    expect(selectedTab()).toBe(first);
  });

  it('draws the four layouts after the pause, drops an answer for a tab left, keeps the cards on failure', async () => {
    vi.useFakeTimers();
    themeVisibility.map = { gomola: 'on' };
    settings.signature_person = JSON.stringify({ name: 'Анна', title: 'Директор', company: '', phone: '+7 900', email: '' });
    await open([]);
    expect(target.textContent).toContain('Рисую шаблоны…');
    expect(target.textContent).toContain('Ваши данные в шаблонах — Анна, Директор, +7 900');
    await vi.advanceTimersByTimeAsync(249);
    expect(cardNames()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(cardNames()).toEqual(['Классическая', 'Логотип слева', 'С акцентом', 'Коротко']);

    drawing.hold = true;
    await click('Гомола');
    await vi.advanceTimersByTimeAsync(250);
    await click('Ворна');
    drawing.pending.shift()!.done();
    await settle();
    expect(target.querySelector('.card')!.getAttribute('data-template')).toBe('vorna:classic');

    drawing.hold = false;
    drawing.fail = new Error('знак не нарисовался');
    const field = [...target.querySelectorAll<HTMLInputElement>('.person input')];
    expect(field).toHaveLength(0);
    await click('Ваши данные в шаблонах');
    const title = target.querySelectorAll<HTMLInputElement>('.person input')[1];
    title.value = 'Директор по продажам';
    title.dispatchEvent(new Event('input', { bubbles: true }));
    title.dispatchEvent(new Event('change', { bubbles: true }));
    await vi.advanceTimersByTimeAsync(250);
    await settle();
    expect(note()).toBe('Шаблоны не нарисовались: знак не нарисовался');
    expect(cardNames()).toHaveLength(4);
    expect(JSON.parse(settings.signature_person)).toEqual({ name: 'Анна', title: 'Директор по продажам', company: '', phone: '+7 900', email: '' });
  });

  it('takes the person from the first real mailbox when none is stored', async () => {
    await open([]);
    expect(target.textContent).toContain('Ваши данные в шаблонах — Анна Соколова, должность, телефон');
  });

  it('asks before a template replaces text, and saves an own template named «Мой шаблон» when unnamed', async () => {
    vi.useFakeTimers();
    await open([sig(1, 'Основная', '<p>Анна</p>', true)]);
    await click('Шаблоны с логотипом');
    await vi.advanceTimersByTimeAsync(250);
    await settle();
    await click('Взять');
    expect(get(dialogRequest)).toMatchObject({ message: 'Заменить текст подписи шаблоном «Классическая»? Несохранённые правки пропадут.', ok: 'Заменить' });
    await answer(false);
    expect(editorText()).toBe('Анна');
    await click('Взять');
    await answer(true);
    expect(editorText()).toContain('Тел.: +7 000 000-00-00');
    expect(note()).toBe('Шаблон подставлен — поправьте текст, замените картинку своей при желании и сохраните');

    await click('Как шаблон');
    expect(get(dialogRequest)).toMatchObject({ message: 'Название шаблона', input: 'Основная' });
    await answer('   ');
    expect(note()).toBe('Шаблон «Мой шаблон» сохранён — он в «Мои шаблоны»');
    expect(selectedTab()).toBe('Мои шаблоны · 1');
    expect(cardNames()).toEqual(['Мой шаблон']);
    expect(JSON.parse(settings.signature_templates)).toMatchObject([{ name: 'Мой шаблон' }]);

    await click('Удалить шаблон');
    expect(get(dialogRequest)).toMatchObject({ message: 'Удалить шаблон «Мой шаблон»?', ok: 'Удалить', danger: true });
    await answer(true);
    expect(target.textContent).toContain('Своих шаблонов пока нет: оформите подпись и нажмите «Сохранить как шаблон».');
    expect(tabs()).toContain('Мои шаблоны');
  });
});

describe('«Составить с ИИ»', () => {
  const emit = (payload: unknown) => raise('AskEvent', payload);

  it('streams only its own request into the editor and ignores pieces after the answer', async () => {
    let finish: (v: unknown) => void = () => {};
    bed.handlers.writer = () => new Promise((resolve) => { finish = resolve; });
    await open([]);
    await click('Составить с ИИ');
    const about = target.querySelector('textarea')!;
    expect(about.value).toBe('Имя: Анна Соколова\nДолжность и компания: \nТелефон: \nПочта: anna@firma.ru\nСтиль: деловой, коротко');
    await click('Составить подпись');
    expect(button('Составляю…').disabled).toBe(true);
    const [requestId, messageIds, task, instruction] = callsOf('writer')[0].args as [string, number[], string, string];
    expect([messageIds, task, instruction]).toEqual([[], 'signature', about.value]);
    emit({ requestId, kind: 'text', text: '**Анна Соколова**\n' });
    emit({ requestId: 'чужой', kind: 'text', text: 'ЧУЖОЕ' });
    emit({ requestId, kind: 'text', text: 'Директор' });
    await settle();
    expect(editorText()).toBe('Анна СоколоваДиректор');
    expect(target.querySelector('.signature-editor strong')!.textContent).toBe('Анна Соколова');
    finish({ text: 'другой текст' });
    await settle();
    emit({ requestId, kind: 'text', text: 'ПОЗДНО' });
    await settle();
    expect(editorText()).toBe('Анна СоколоваДиректор');
    expect(note()).toBe('Готово — поправьте, если нужно, и сохраните');
  });

  it.each([
    ['sets the answer when nothing was streamed', () => ({ text: 'Анна Соколова' }), 'Анна Соколова', 'Готово — поправьте, если нужно, и сохраните'],
    ['shows the failure', () => { throw new Error('Модель не отвечает'); }, '', 'Модель не отвечает'],
  ])('%s', async (_name, writer, text, message) => {
    bed.handlers.writer = writer;
    await open([]);
    await click('Составить с ИИ');
    await click('Составить подпись');
    expect(editorText()).toBe(text);
    expect(note()).toBe(message);
  });
});
