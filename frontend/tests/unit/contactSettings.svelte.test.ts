// @vitest-environment jsdom
// The contacts settings mounted with a stand-in back end: a mailbox connects its book by
// CardDAV (the address only with another server ticked) or shows why not; a vCard file is
// read and sent, one over 20 MB is refused unread; a linked book shows its lines, the
// dossier switch sends its choice and says how many were added, refreshing says how many
// addresses there are, removing asks first. A back end without address books is said so.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';
import { get } from 'svelte/store';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import ContactSettings from '../../settings/ContactSettings.svelte';
import { answerDialog, dialogRequest } from '../../client/dialogs';
import type { BookLink } from '../../settings/addressBooks';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 12; i++) await tick(); flushSync(); };

const mailbox = (id: string, provider: string, email: string) => ({ id, provider, email, label: '' });
const own = mailbox('a1', 'custom', 'anna@romashka.ru');
const carddav = (over: Partial<BookLink> = {}): BookLink => ({
  accountId: 'a1', kind: 'carddav', url: 'https://dav.romashka.ru/anna/', count: 40, lastSync: 0, status: '',
  inDirectory: 0, own: 38, ownInDossier: 0, toDossier: false, work: false, ...over,
});

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let links: BookLink[] = [];

async function show(accounts = [own]) {
  shown = mount(ContactSettings, { target, props: { accounts } });
  await settle();
}
const card = (id = 'a1') => target.querySelector<HTMLElement>(`article[data-account="${id}"]`)!;
const button = (text: string, within: HTMLElement = target) =>
  [...within.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent!.trim() === text)!;
function type(input: HTMLInputElement, value: string) {
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}
/** Picks a file in the card's file input as the browser would hand it over. */
async function pick(within: HTMLElement, file: { size: number; text: () => Promise<string> }) {
  const input = within.querySelector<HTMLInputElement>('input[type=file]')!;
  expect(input.accept).toBe('.vcf,text/vcard,text/x-vcard');
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await settle();
}

beforeEach(() => {
  links = [];
  clearBed({
    bookLinks: () => links,
    'chat.status': () => [],
    bookConnect: () => { links = [carddav()]; return null; },
    bookImportVcf: () => { links = [carddav({ kind: 'vcf', url: '', count: 2, own: 2 })]; return 2; },
    bookSetDossier: (_id: string, on: boolean) => { links = [carddav({ toDossier: on, ownInDossier: on ? 31 : 0 })]; return on ? 31 : 0; },
    bookSyncNow: () => 41,
    bookDisconnect: () => { links = []; return null; },
    openLink: () => null,
  });
  target = newTarget();
});
afterEach(() => {
  if (get(dialogRequest)) answerDialog(false);
  shown = takeDown(target, shown);
});

describe('connecting a book', () => {
  it('sends the password, the address only with another server ticked, and shows the book', async () => {
    await show();
    const password = card().querySelector<HTMLInputElement>('input[type=password]')!;
    expect(card().querySelector('label')!.textContent).toContain('Пароль');
    expect(button('Подключить контакты').disabled).toBe(true);
    type(password, 'secret');
    const other = [...card().querySelectorAll<HTMLInputElement>('input[type=checkbox]')][0];
    other.click();
    flushSync();
    type(card().querySelector<HTMLInputElement>('input[type=url]')!, ' https://dav.romashka.ru/ ');
    button('Подключить контакты').click();
    await settle();
    expect(callsOf('bookConnect').at(-1)!.args).toEqual(['a1', 'secret', 'https://dav.romashka.ru/']);
    expect(card().textContent).toContain('40 адр. · обн. ещё не было');
    expect(card().textContent).toContain('CardDAV · https://dav.romashka.ru/anna/ · обновляется раз в 6 часов и по кнопке.');
    expect(card().querySelector('input[type=password]')).toBeNull();
  });

  it('shows a refusal in the card without "Error: ", keeps the password and sends no address unticked', async () => {
    bed.handlers.bookConnect = () => { throw new Error('Error: авторизация: сервер отверг логин или пароль'); };
    await show();
    type(card().querySelector<HTMLInputElement>('input[type=password]')!, 'secret');
    button('Подключить контакты').click();
    await settle();
    expect(callsOf('bookConnect').at(-1)!.args).toEqual(['a1', 'secret', null]);
    expect(card().querySelector('[role=alert]')!.textContent).toBe('авторизация: сервер отверг логин или пароль');
    expect(card().querySelector<HTMLInputElement>('input[type=password]')!.value).toBe('secret');
    expect(button('Подключить контакты').disabled).toBe(false);
  });

  it('gives each mailbox its way: Yandex a CardDAV password, Gmail a file, a work mailbox the directory first', async () => {
    bed.handlers['chat.status'] = () => [{ accountId: 'w', org: 'Ромашка' }, { accountId: 'y', org: 'personal' }];
    await show([
      mailbox('demo', 'demo', 'demo@example.ru'), mailbox('y', 'yandex', 'anna@yandex.ru'),
      mailbox('g', 'gmail', 'anna@gmail.com'), mailbox('w', 'custom', 'anna@romashka.ru'),
    ]);
    expect(card('demo')).toBeNull();

    expect(card('y').querySelector('label')!.textContent).toContain('Пароль приложения для контактов');
    expect(card('y').querySelector<HTMLInputElement>('input[type=password]')!.placeholder).toBe('16 символов');
    expect(card('y').textContent).toContain('«Контакты (CardDAV)»');
    button('Создать пароль', card('y')).click();
    await settle();
    expect(callsOf('openLink').at(-1)!.args).toEqual(['https://id.yandex.ru/security/app-passwords']);

    expect(card('g').querySelector('form')).toBeNull();
    expect(card('g').textContent).toContain('Загрузить файл .vcf');

    expect(card('w').querySelector('form')).toBeNull();
    button('Добавить свои контакты', card('w')).click();
    flushSync();
    expect(card('w').querySelector<HTMLInputElement>('input[type=password]')!.placeholder).toBe('пароль');
  });

  it('says so when the back end has no address books, and offers nothing', async () => {
    bed.handlers.bookLinks = () => { throw new Error('Command book_links not found'); };
    await show();
    expect(target.textContent).toContain('Контакты пока не подключены.');
    expect(target.querySelectorAll('button, input')).toHaveLength(0);
  });
});

describe('a vCard file', () => {
  it('is read as text and sent, then the book shows as loaded from a file', async () => {
    await show([mailbox('g', 'gmail', 'anna@gmail.com')]);
    const text = 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иван\r\nEMAIL:ivan@example.ru\r\nEND:VCARD\r\n';
    await pick(card('g'), { size: 20_971_520, text: async () => text });
    expect(callsOf('bookImportVcf').at(-1)!.args).toEqual(['g', text]);
    expect(callsOf('bookLinks').length).toBeGreaterThanOrEqual(2);
  });

  it('over 20 MB is refused before it is read', async () => {
    await show([mailbox('g', 'gmail', 'anna@gmail.com')]);
    const read = vi.fn(async () => '');
    await pick(card('g'), { size: 20_971_521, text: read });
    expect(read).not.toHaveBeenCalled();
    expect(callsOf('bookImportVcf')).toHaveLength(0);
    expect(card('g').querySelector('[role=alert]')!.textContent).toBe('Файл больше 20 МБ — это не похоже на выгрузку контактов.');
  });

  it('that the back end refuses shows its reason in the card', async () => {
    bed.handlers.bookImportVcf = () => { throw new Error('Error: в файле нет ни одной карточки vCard'); };
    links = [carddav({ kind: 'vcf', url: '' })];
    await show();
    expect(card().textContent).toContain('Загружено из файла .vcf. Новый файл заменяет прежний.');
    await pick(card(), { size: 10, text: async () => 'не vCard' });
    expect(card().querySelector('[role=alert]')!.textContent).toBe('в файле нет ни одной карточки vCard');
  });
});

describe('a linked book', () => {
  it('sends the dossier choice and says how many were added, or that they left', async () => {
    links = [carddav()];
    await show();
    const box = () => card().querySelector<HTMLInputElement>('input[type=checkbox]')!;
    expect(box().checked).toBe(false);
    box().click();
    await settle();
    expect(callsOf('bookSetDossier').at(-1)!.args).toEqual(['a1', true]);
    expect(card().querySelector('.ok')!.textContent).toBe('В досье добавлено: 31.');
    expect(box().checked).toBe(true);
    expect(card().textContent).toContain('в досье 31, остальные 7 — служебные адреса');

    box().click();
    await settle();
    expect(callsOf('bookSetDossier').at(-1)!.args).toEqual(['a1', false]);
    expect(card().querySelector('.ok')!.textContent).toBe('Контакты книги убраны из досье — они остаются в подсказках «Кому», поиске и «Предлагаемых».');
  });

  it('keeps the switch as stored when the back end refuses it', async () => {
    bed.handlers.bookSetDossier = () => { throw new Error('Error: книга не найдена'); };
    links = [carddav()];
    await show();
    card().querySelector<HTMLInputElement>('input[type=checkbox]')!.click();
    await settle();
    expect(card().querySelector<HTMLInputElement>('input[type=checkbox]')!.checked).toBe(false);
    expect(card().querySelector('[role=alert]')!.textContent).toBe('книга не найдена');
  });

  it('refreshes now for its mailbox and says how many addresses there are', async () => {
    links = [carddav({ status: 'авторизация: неверный пароль' })];
    await show();
    expect(card().querySelector('.error')!.textContent).toBe('авторизация: неверный пароль');
    button('Обновить сейчас').click();
    await settle();
    expect(callsOf('bookSyncNow').at(-1)!.args).toEqual(['a1']);
    expect(card().textContent).toContain('Готово: адресов в книге — 41.');
  });

  it('asks before removing, and removes only on yes', async () => {
    links = [carddav()];
    await show();
    button('Убрать').click();
    await settle();
    const asked = get(dialogRequest)!;
    expect(asked.message).toBe('Убрать личную книгу контактов ящика anna@romashka.ru? Письма и досье останутся; уйдут только подсказки и имена из этой книги.');
    expect([asked.ok, asked.danger]).toEqual(['Убрать', true]);
    answerDialog(false);
    await settle();
    expect(callsOf('bookDisconnect')).toHaveLength(0);

    button('Убрать').click();
    await settle();
    answerDialog(true);
    await settle();
    expect(callsOf('bookDisconnect').at(-1)!.args).toEqual(['a1']);
    expect(card().querySelector('form')).not.toBeNull();
  });
});
