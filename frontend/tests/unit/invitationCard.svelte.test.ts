// @vitest-environment jsdom
// The answer to an invitation in a letter against reloads that race it: a reload asked
// before the answer was stored must not take the answer back, an answer of the back end
// that changed does replace it, and of the letter's meeting asks only the latest answer shows.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import InvitationCard from '../../mail/InvitationCard.svelte';
import LetterCard from '../../mail/LetterCard.svelte';
import type { Invitation } from '../../mail/invitation';
import type { Letter } from '../../mail/mailFlow';
import { bumpRefresh } from '../../client/refresh';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 6; i++) await tick(); flushSync(); };

const invitation = (response: string, summary = 'Бюджет на квартал'): Invitation => ({
  accountId: 'a1', response,
  event: { uid: 'budget-7', summary, start: 1_800_003_600, end: 1_800_007_200, allDay: false, status: 'confirmed', method: 'REQUEST',
    location: '', url: '', organizer: 'petr@partner.example', organizerName: 'Пётр Иванов', attendees: [] },
});

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
const heading = () => target.querySelector('[role="group"]')?.getAttribute('aria-label');
const answerButton = (label: string) =>
  [...target.querySelectorAll('[aria-label="Ваш ответ"] button')].find((b) => b.textContent === label) as HTMLButtonElement;

beforeEach(() => {
  clearBed({ eventsBetween: () => [], respondEvent: () => null });
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
  vi.useRealTimers();
});

describe('the answer shown on the card', () => {
  it('stays through a reload of the old answer and gives way to a changed one', async () => {
    const props = $state({ item: invitation('') });
    shown = mount(InvitationCard, { target, props });
    await settle();
    expect(heading()).toBe('Приглашение');

    answerButton('Пойду').click();
    await settle();
    expect(callsOf('respondEvent').map((c) => c.args)).toEqual([['a1', 'budget-7', 'accepted']]);
    expect(heading()).toBe('Приглашение · Вы пойдёте');

    props.item = invitation('');  // a reload that was asked before the answer was stored
    await settle();
    expect(heading()).toBe('Приглашение · Вы пойдёте');

    props.item = invitation('declined');  // answered elsewhere since
    await settle();
    expect(heading()).toBe('Приглашение · Вы отказались');
  });
});

describe("the letter's meetings", () => {
  const letter: Letter = {
    id: 7, accountId: 'a1', subject: 'Бюджет', fromName: 'Пётр Иванов', fromAddr: 'petr@partner.example', to: 'me@firm.ru', cc: '',
    date: 1_700_000_000, seen: true, snippet: '', bodyHtml: null, bodyText: 'Приглашаю.', fullLoaded: true, alerts: [], attachments: [],
  };

  it('shows the answer of the latest ask when an earlier one comes back after it', async () => {
    vi.useFakeTimers();
    const asks: ((list: Invitation[]) => void)[] = [];
    bed.handlers.eventsForMessage = () => new Promise<Invitation[]>((resolve) => asks.push(resolve));
    shown = mount(LetterCard, {
      target,
      props: { message: letter, expanded: true, ontoggle: () => {}, onmove: () => {}, onsender: () => {}, onreply: () => {}, onresolve: () => {} },
    });
    await settle();
    bumpRefresh();
    vi.advanceTimersByTime(200);
    await settle();
    expect(asks).toHaveLength(2);

    asks[1]([invitation('accepted', 'Новое')]);
    await settle();
    asks[0]([invitation('', 'Старое')]);
    await settle();
    expect(target.querySelector('.invitation b')?.textContent).toBe('Новое');
  });
});
