// @vitest-environment jsdom
// The proposals view mounted with a stand-in back end: accepting a card sends its cleaned
// title, its deadline at the end of the day and the chosen response, then asks for the
// list again; a promise of others waited for goes to the person by mail (only when
// "Написать" stays checked), and "Принять все" never writes to anyone. A risk's reminder
// opens the letter editor, puts the risk in work at once with its note, and the list
// asks the back end again once the note is gone, though 20 seconds have not passed.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import ProposalsView from '../../planner/ProposalsView.svelte';
import RiskList from '../../planner/RiskList.svelte';
import type { Risk } from '../../planner/risks';
import { answerDialog } from '../../client/dialogs';
import type { Proposal } from '../../planner/proposals';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 12; i++) await tick(); flushSync(); };
const local = (y: number, m: number, d: number, h = 0) => Math.floor(new Date(y, m - 1, d, h).getTime() / 1000);

const proposal = (over: Partial<Proposal>): Proposal => ({
  id: 1, kind: 'request', title: 'Сделать', quote: 'Пришлите смету до пятницы', who: 'Ольга Смирнова', start: local(2030, 3, 8, 9),
  hasTime: false, dated: true, createdAt: 100, letterDate: 100, source: 'mail', originRef: '', originMsg: '', originTitle: '',
  originBox: '', messageId: 7, accountId: 'a1', ...over,
});

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let changed = 0;
let notified: unknown[] = [];

async function show(items: Proposal[], notifyByDefault = '1') {
  bed.handlers.getSetting = (key: string) => (key === 'notify_responsible' ? notifyByDefault : null);
  bed.handlers.acceptProposalAs = () => null;
  bed.handlers['call.accounts'] = () => [{ id: 'a1', provider: 'imap', email: 'me@x.ru' }];
  bed.handlers['call.message'] = () => ({ id: 7, subject: 'Отчёт', fromName: 'Иван Петров', fromAddr: 'ivan@x.ru', to: 'me@x.ru', cc: '' });
  bed.handlers['call.signatures'] = () => [];
  bed.handlers['call.send_message'] = () => null;
  shown = mount(ProposalsView, {
    target,
    props: {
      items, freshSince: 0, onopenmid: () => {}, ondrill: () => {}, onorigin: () => {}, onopenmessage: () => {},
      onnotify: (c: unknown) => { notified.push(c); }, onchanged: () => { changed++; },
    },
  });
  await settle();
}
const button = (text: string, scope: ParentNode = target) =>
  [...scope.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent!.trim() === text)!;
const cardOf = (id: number) => target.querySelector<HTMLElement>(`[data-proposal="${id}"]`)!;

beforeEach(() => {
  clearBed();
  changed = 0;
  notified = [];
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
});

describe('accepting proposals', () => {
  it('sends the cleaned title, the day at 18:00 and the response, then reloads the list', async () => {
    await show([proposal({ title: 'Добрый день! Пришлите, пожалуйста, смету.' })]);
    button('Принять в задачи', cardOf(1)).click();
    await settle();
    expect(callsOf('acceptProposalAs').map((c) => c.args)).toEqual([[1, 'Пришлите смету', local(2030, 3, 8, 18), false, 'todo']]);
    expect(changed).toBe(1);
    expect(callsOf('call.send_message')).toHaveLength(0);
  });

  it.each([
    ['checked', true, 1],
    ['unchecked', false, 0],
  ])('hands a waited-for promise over by mail when "Написать" is %s', async (_name, keep, letters) => {
    await show([proposal({ kind: 'promise_theirs', who: 'Иван Петров <ivan@x.ru>', title: 'Пришлю отчёт' })]);
    const card = cardOf(1);
    expect(card.textContent).toContain('Жду от: Иван');
    const check = [...card.querySelectorAll<HTMLLabelElement>('label')].find((l) => l.textContent!.includes('Написать: Иван'))!
      .querySelector('input')!;
    expect(check.checked).toBe(true);
    if (!keep) { check.click(); flushSync(); }
    button('Принять в задачи', card).click();
    await settle();
    expect(callsOf('acceptProposalAs')[0].args.at(-1)).toBe('waiting');
    const sent = callsOf('call.send_message');
    expect(sent).toHaveLength(letters);
    if (letters) {
      const out = (sent[0].args[0] as { out: { to: string; body: string } }).out;
      expect(out.to).toBe('Иван Петров <ivan@x.ru>');
      expect(out.body).toContain('Фиксирую договорённость: Пришлю отчёт');
      expect(target.textContent).toContain('Письмо отправлено: Иван Петров <ivan@x.ru>');
    }
    expect(notified).toEqual([]);
  });

  it('opens the letter editor when the person has no address to send to', async () => {
    bed.handlers['call.message'] = () => null;
    await show([proposal({ kind: 'promise_theirs', who: 'Иван Петров', messageId: null })]);
    bed.handlers['call.message'] = () => null;
    button('Принять в задачи', cardOf(1)).click();
    await settle();
    expect(callsOf('call.send_message')).toHaveLength(0);
    expect(notified).toMatchObject([{ who: 'Иван Петров', kind: 'waiting' }]);
  });

  it('accepts every shown card after the question and writes to nobody', async () => {
    await show([
      proposal({ id: 1, kind: 'meeting', title: 'Созвон' }),
      proposal({ id: 2, kind: 'promise_theirs', who: 'Иван Петров <ivan@x.ru>', title: 'Пришлю отчёт' }),
    ]);
    button('Принять все').click();
    await settle();
    answerDialog(true);
    await settle();
    expect(callsOf('acceptProposalAs').map((c) => [c.args[0], c.args[4]])).toEqual([[1, 'accepted'], [2, 'waiting']]);
    expect(callsOf('call.send_message')).toHaveLength(0);
    expect(changed).toBe(1);
  });
});

describe('acting on a risk', () => {
  afterEach(() => vi.useRealTimers());

  it('reminds through the letter editor, shows the risk in work and reloads when the note goes', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] });
    vi.setSystemTime(new Date(2030, 2, 8, 12));
    const now = Math.floor(Date.now() / 1000);
    const risk: Risk = {
      key: 'reply:9', kind: 'waiting_reply', level: 2, status: 'open', how: '', title: 'Смета', who: 'Иван Петров', email: 'ivan@x.ru',
      at: now - 3 * 86_400, firstSeen: now - 3 * 86_400, until: null, source: 'mail', sourceTitle: '', quote: 'жду смету', messageId: 9,
      chatId: null, proposalId: null, taskId: null,
    };
    bed.handlers.riskMap = () => ({ items: [risk], stats: { recent: [] }, partial: false });
    bed.handlers.vipEmails = () => [];
    bed.handlers.riskAct = () => 5;
    shown = mount(RiskList, { target, props: { tab: 'theirs', onopenmessage: () => {}, ondrill: () => {}, onnotify: (c: unknown) => { notified.push(c); } } });
    await settle();
    const card = target.querySelector<HTMLElement>('[data-risk="reply:9"]')!;
    expect(card.textContent).toContain('Вам не ответили');
    expect(card.textContent).toContain('3 дня без ответа');
    expect(card.textContent).toContain('висит 3 дня');

    button('Напомнить', card).click();
    await settle();
    expect(notified).toEqual([{ title: 'Смета', due: null, who: 'Иван Петров <ivan@x.ru>', quote: 'жду смету', messageId: 9, kind: 'waiting' }]);
    expect(callsOf('riskAct').map((c) => c.args)).toEqual([['reply:9', 'remind']]);
    expect(card.textContent).toContain('✓ Напомнили — в работе');
    expect(card.textContent).toContain('в работе · напомнили · проверю');
    expect(callsOf('riskMap')).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(2400);
    await settle();
    expect(callsOf('riskMap')).toHaveLength(2);
    expect(target.textContent).not.toContain('✓ Напомнили');
  });
});
