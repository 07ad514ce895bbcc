// @vitest-environment jsdom
// The composer's address field fed by the contact search as the back end answers it:
// the contacts' lines (letters sent, received, the last one) and their order against
// the user's own mailboxes, with and without typed text.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

const bed = vi.hoisted(() => ({ handlers: {} as Record<string, (...args: any[]) => unknown>, asked: [] as unknown[][] }));

vi.mock('../../client/commandClient', () => ({
  mailApi: new Proxy({}, {
    get: (_t, name: string) => (...args: unknown[]) => {
      if (name === 'searchContacts') bed.asked.push(args);
      const h = bed.handlers[name];
      return h ? Promise.resolve().then(() => h(...args)) : Promise.reject(new Error('Command ' + name + ' not found'));
    },
  }),
}));

import AddressField from '../../planner/AddressField.svelte';
import { newTarget, takeDown } from './viewHost';

const now = 1_700_000_000;
const settle = async () => { for (let i = 0; i < 6; i++) await tick(); flushSync(); };
let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(now * 1000);
  bed.asked.length = 0;
  bed.handlers = {
    accounts: () => [{ id: 'work', provider: 'custom', email: 'me@corp.ru', label: 'Работа', senderName: 'Мила' }],
    searchContacts: () => [
      { email: 'belov@x.ru', name: 'Игорь Белов', received: 3, sent: 2, copied: 0, lastAt: now - 2 * 86400, title: 'Прораб', phone: '', org: 'ООО Стройка', kind: 'external' },
      { email: 'new@x.ru', name: '', received: 0, sent: 0, copied: 0, lastAt: 0, title: '', phone: '', org: '', kind: 'external' },
    ],
  };
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
  vi.useRealTimers();
});

async function typeIn(text: string) {
  shown = mount(AddressField, { target, props: { value: '', account: 'work' } });
  const input = target.querySelector('input')!;
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  await settle();
  return [...target.querySelectorAll('li')].map((li) => li.textContent!.replace(/\s+/g, ' ').trim());
}

describe('address field suggestions', () => {
  it('with text: the contacts first, each with its letters and the last one', async () => {
    expect(await typeIn('бел')).toEqual([
      'Из переписки и досье',
      'Игорь Белов — Прораб · ООО Стройка belov@x.ru вы писали 2 · от него 3 · последнее 2 дня назад',
      'new@x.ru',
    ]);
    expect(bed.asked).toEqual([['бел', 8, ['work'], false]]);
  });

  it('without text: the mailboxes first, then the frequent correspondents', async () => {
    const lines = await typeIn('');
    expect(lines.slice(0, 3)).toEqual(['Мои адреса', 'Мила me@corp.ru ваш ящик', 'Частые собеседники']);
    expect(bed.asked).toEqual([['', 6, ['work'], false]]);
  });
});
