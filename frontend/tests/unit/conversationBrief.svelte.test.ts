// @vitest-environment jsdom
// «Разбор переписки» with a stand-in back end: a kept summary is shown without asking the
// model; otherwise only the pieces of its own request stream in and the text is kept; the
// facts get their tone, and failing facts leave none; another conversation starts afresh;
// «Составить заново» skips the kept summary; «Ответить» replies with no text.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
vi.mock('../../client/events', async (original) => (await import('./standInEvents')).withStandInEvents(await original<object>()));

import { callsOf, clearBed } from './standInClient';
import { raise } from './standInEvents';
import ConversationBrief from '../../mail/ConversationBrief.svelte';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 10; i++) await tick(); flushSync(); };
const emit = (payload: unknown) => raise('AskEvent', payload);
let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let replies: string[] = [];

beforeEach(() => {
  replies = [];
  clearBed({
    cachedSummary: (ids: number[]) => (ids[0] === 1 ? { text: 'Игорь **просит** смету.', model: 'm' } : null),
    writer: (requestId: string) => {
      emit({ requestId: 'other', kind: 'text', text: 'чужое ' });
      emit({ requestId, kind: 'thinking', text: 'думаю ' });
      emit({ requestId, kind: 'text', text: 'Поставка ' });
      emit({ requestId, kind: 'text', text: 'сдвинута.' });
      return { text: 'Поставка сдвинута.', model: 'fake-model' };
    },
    saveSummary: () => null,
    threadFactsAi: (ids: number[]) => {
      if (ids[0] !== 1) throw new Error('модель недоступна');
      return { facts: [{ kind: 'Ждут от вас', value: 'смета', about: 'к пятнице', who: 'Игорь' }, { kind: 'Риск', value: 'сдвиг' }] };
    },
  });
  target = newTarget();
});
afterEach(() => { shown = takeDown(target, shown); });

const text = () => target.textContent!.replace(/\s+/g, ' ');

describe('conversation brief', () => {
  it('shows the kept summary and the facts, then streams a new one for another conversation', async () => {
    const props = $state({ ids: [1, 2], onreply: (t: string) => replies.push(t) });
    shown = mount(ConversationBrief, { target, props });
    await settle();
    expect(callsOf('writer')).toHaveLength(0);
    expect(target.querySelector('strong')!.textContent).toBe('просит');
    expect([...target.querySelectorAll('.fact')].map((li) => li.className.split(' ').find((c) => c.startsWith('tone-')))).toEqual(['tone-ask', 'tone-risk']);
    expect(text()).toContain('Главное в переписке');

    props.ids = [3, 4];
    await settle();
    expect(callsOf('cachedSummary').map((c) => c.args[0])).toEqual([[1, 2], [3, 4]]);
    expect(callsOf('writer').map((c) => c.args.slice(1))).toEqual([[[3, 4], 'summary']]);
    expect(text()).toContain('Поставка сдвинута.');
    expect(text()).not.toContain('чужое');
    expect(text()).not.toContain('думаю');
    expect(callsOf('saveSummary').map((c) => c.args)).toEqual([[[3, 4], 'Поставка сдвинута.', 'fake-model']]);
    expect(target.querySelectorAll('.fact')).toHaveLength(0);
  });

  it('«Составить заново» asks the model past the kept summary; «Ответить» replies empty', async () => {
    shown = mount(ConversationBrief, { target, props: { ids: [1], onreply: (t: string) => replies.push(t) } });
    await settle();
    const button = (label: string) => [...target.querySelectorAll('button')].find((b) => b.textContent === label)!;
    button('Составить заново').click();
    await settle();
    expect(callsOf('cachedSummary')).toHaveLength(1);
    expect(callsOf('writer')).toHaveLength(1);
    expect(text()).toContain('Поставка сдвинута.');
    button('Ответить').click();
    expect(replies).toEqual(['']);
  });
});
