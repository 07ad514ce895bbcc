// @vitest-environment jsdom
// The dossier mounted with a stand-in back end: a row opens its card, an edited field is
// saved whole and the card reopens by the id the back end answered; a letter's address
// opens its person; a person found only in the correspondence becomes a card, a suggestion
// refused goes at once; only an address is linked; «Написать» asks which of several
// addresses. The important-person switch stores the starting rule (and none when off),
// reloads the risks, and goes back with the back end's words when storing fails.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import DossierView from '../../dossier/DossierView.svelte';
import type { Card } from '../../dossier/dossier';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 12; i++) await tick(); flushSync(); };

const cardOf = (id: number, org = 'ООО Ромашка'): Card => ({
  person: {
    id, name: 'Анна Петрова', emails: ['anna@x.ru'], primaryEmail: 'anna@x.ru', category: 'клиент', org, role: '',
    fields: { 'обращение': 'Анна, добрый день' }, notes: '', tags: '', curated: true,
  },
  stats: { received: 3, sent: 2, meetings: 0, months: [], myReplySecs: 5400, theirReplySecs: null, lastFrom: null, lastTo: null, alerts: 0, openProposals: 0 },
  directory: null, hints: [], tasks: [], recent: [],
});

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let composed: [string, string][] = [];

async function show(initialEmail: string | null = null, handlers: typeof bed.handlers = {}) {
  bed.handlers.persons = () => [{ id: 5, name: 'Анна Петрова', emails: ['anna@x.ru'], inDossier: true, received: 3, sent: 2 }];
  bed.handlers.dossierCounts = () => ({ dir: 0, book: 0, bookIn: 0 });
  bed.handlers.personsSuggested = () => [];
  bed.handlers.personCard = (_email: string | null, id: number | null) => cardOf(id ?? 5, id === 42 ? 'ООО Новое' : 'ООО Ромашка');
  bed.handlers.personRule = () => null;
  bed.handlers.setPersonRule = () => null;
  bed.handlers.notifyStatus = () => ({ connected: true, tg: { linked: true } });
  bed.handlers.riskMap = () => ({ items: [] });
  bed.handlers.vipEmails = () => [];
  Object.assign(bed.handlers, handlers);
  shown = mount(DossierView, {
    target,
    props: { initialEmail, onnotify: () => {}, ondrill: () => {}, onopenmessage: () => {}, oncompose: (to: string, cc: string) => { composed.push([to, cc]); } },
  });
  await settle();
}

const button = (text: string) => [...target.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent!.trim() === text)!;
const labelled = (text: string) => [...target.querySelectorAll('label')].find((l) => l.textContent!.trim().startsWith(text))!.querySelector('input')!;
function type(input: HTMLInputElement, value: string) {
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

beforeEach(() => {
  clearBed();
  composed = [];
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
});

describe('the card', () => {
  it('opens from a row, saves the edited person whole and reopens by the answered id', async () => {
    await show();
    target.querySelector<HTMLButtonElement>('button.row')!.click();
    await settle();
    expect(callsOf('personCard').at(-1)!.args).toEqual(['anna@x.ru', 5]);
    const save = button('Сохранить');
    expect(save.disabled).toBe(true);

    type(labelled('Организация'), 'ООО Новое');
    expect(save.disabled).toBe(false);
    bed.handlers.personSave = () => 42;
    save.click();
    await settle();

    expect(callsOf('personSave').map((c) => c.args)).toEqual([[{ ...cardOf(5).person, org: 'ООО Новое' }]]);
    expect(callsOf('personCard').at(-1)!.args).toEqual([null, 42]);
    expect(labelled('Организация').value).toBe('ООО Новое');
    expect(button('Сохранить').disabled).toBe(true);
  });

  it('shows a failed save and keeps the edit', async () => {
    await show();
    target.querySelector<HTMLButtonElement>('button.row')!.click();
    await settle();
    type(labelled('Организация'), 'ООО Новое');
    bed.handlers.personSave = () => { throw new Error('Карточка не найдена'); };
    button('Сохранить').click();
    await settle();
    expect(target.querySelector('[role="alert"]')!.textContent).toContain('Карточка не найдена');
    expect(labelled('Организация').value).toBe('ООО Новое');
  });

  it('opens the person of a letter by the address', async () => {
    await show('anna@x.ru');
    expect(callsOf('personCard')[0].args).toEqual(['anna@x.ru', null]);
    expect(target.querySelector<HTMLInputElement>('input[aria-label="Имя"]')!.value).toBe('Анна Петрова');
  });
});

describe('people outside the dossier and addresses', () => {
  it('makes a card of a person a search found in the correspondence, and stops suggesting another at once', async () => {
    await show(null, {
      persons: (q: string) => (q ? [{ id: 0, name: 'Олег Сидоров', emails: ['oleg@y.ru'], inDossier: false, scope: 'external' }] : []),
      personsSuggested: () => [{ name: 'Ира Лис', emails: ['ira@z.ru'], scope: 'external' }],
      personAdd: () => ({ id: 77 }),
      personHide: () => null,
    });
    const search = target.querySelector<HTMLInputElement>('input[type="search"]')!;
    type(search, 'олег');
    await settle();
    expect(target.textContent).toContain('Не в досье — найдено по адресам из переписки');
    button('Создать карточку в досье').click();
    await settle();
    expect(callsOf('personAdd').map((c) => c.args)).toEqual([['oleg@y.ru']]);
    expect(callsOf('personCard').at(-1)!.args).toEqual(['oleg@y.ru', 77]);

    type(search, '');
    await settle();
    button('Не предлагать').click();
    flushSync();
    expect(target.textContent).not.toContain('Ира Лис');
    await settle();
    expect(callsOf('personHide').map((c) => c.args)).toEqual([['ira@z.ru']]);
  });

  it('links only a text with "@", trimmed and lower-cased', async () => {
    await show('anna@x.ru');
    bed.handlers.personLink = () => null;
    const field = target.querySelector<HTMLInputElement>('input[aria-label="Адрес для привязки"]')!;
    type(field, 'без собаки');
    button('Привязать').click();
    type(field, '  Anna.P@Firm.RU ');
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    expect(callsOf('personLink').map((c) => c.args)).toEqual([[5, 'anna.p@firm.ru']]);
  });

  it('writes to the chosen one of several addresses, with the copy field as copy', async () => {
    await show();
    bed.handlers.personCard = () => {
      const c = cardOf(5);
      return { ...c, person: { ...c.person, emails: ['anna@x.ru', 'anna@home.ru'], primaryEmail: 'anna@home.ru', fields: { 'копия': 'boss@x.ru' } } };
    };
    target.querySelector<HTMLButtonElement>('button.row')!.click();
    await settle();
    expect(target.textContent).not.toContain('На какой адрес');
    button('Написать').click();
    flushSync();
    const choices = [...target.querySelectorAll('[aria-label="На какой адрес"] button')].map((b) => b.textContent!.trim());
    expect(choices).toEqual(['anna@home.ru основной', 'anna@x.ru']);
    (target.querySelectorAll<HTMLButtonElement>('[aria-label="На какой адрес"] button')[1]).click();
    expect(composed).toEqual([['Анна Петрова <anna@x.ru>', 'boss@x.ru']]);
  });
});

describe('the important-person switch', () => {
  const vipSwitch = () => target.querySelector<HTMLInputElement>('input[role="switch"]')!;

  it('stores the starting rule when on and none when off, reloading the risks each time', async () => {
    await show('anna@x.ru');
    const risksBefore = callsOf('riskMap').length;
    vipSwitch().click();
    await settle();
    expect(callsOf('setPersonRule').map((c) => c.args)).toEqual([[5, { notifyNew: true, replyHours: 2, channels: ['tg', 'chat'] }]]);
    expect(callsOf('riskMap').length).toBe(risksBefore + 1);
    expect(target.textContent).toContain('Сообщать о новом письме сразу');

    vipSwitch().click();
    await settle();
    expect(callsOf('setPersonRule').at(-1)!.args).toEqual([5, null]);
    expect(target.textContent).not.toContain('Сообщать о новом письме сразу');
  });

  it('goes back and shows why when the rule cannot be stored', async () => {
    await show('anna@x.ru');
    bed.handlers.setPersonRule = () => { throw new Error('База занята'); };
    vipSwitch().click();
    await settle();
    expect(vipSwitch().checked).toBe(false);
    expect(target.textContent).toContain('База занята');
  });
});
