// @vitest-environment jsdom
// The letter list mounted with a stand-in back end: the selection rules of clicks with
// Shift and Ctrl/⌘ (ranges from the anchor or the open letter, leaving selection mode when
// nothing is left), Ctrl+A on the rows but not in the search field, and the bulk actions
// each kind of folder offers; and of the row marks asked again after a change, the latest
// ask's answer.

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, clearBed } from './standInClient';
import { bumpRefresh } from '../../client/refresh';

import MailList from '../../mail/MailList.svelte';
import type { Row } from '../../mail/mailFlow';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 6; i++) await tick(); flushSync(); };

const row = (id: number): Row => ({
  id, fromName: 'Отправитель ' + id, fromAddr: `s${id}@x.ru`, date: 1_700_000_000 - id * 60, subject: 'Тема ' + id, snippet: '',
  threadCount: 1, threadUnread: 0, hasAttachments: false, tags: [],
});
const rows = [1, 2, 3, 4, 5].map(row);

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let opened: number[] = [];
let bulk: [string, number[]][] = [];

function showList(props: { selected?: number | null; folder?: string } = {}) {
  shown = mount(MailList, {
    target,
    props: {
      title: 'Входящие', items: rows, total: rows.length, unread: 0, ...props,
      onopen: (id: number) => { opened.push(id); }, onbulk: async (action: string, picked: Row[]) => { bulk.push([action, picked.map((r) => r.id)]); },
      onmore: () => {}, onpick: () => {}, onclearsender: () => {}, onclearrecipient: () => {}, oncleardrill: () => {},
    },
  });
  return settle();
}

const rowEl = (id: number) => target.querySelector(`.row[data-id="${id}"]`) as HTMLButtonElement;
const pickedIds = () => [...target.querySelectorAll('.row.picked')].map((r) => Number((r as HTMLElement).dataset.id));
const selecting = () => target.querySelector('[aria-label="Действия с выбранными"]') !== null;
async function clickRow(id: number, keys: MouseEventInit = {}) {
  rowEl(id).dispatchEvent(new MouseEvent('click', { bubbles: true, ...keys }));
  await settle();
}

beforeAll(() => {
  // jsdom measures nothing; the list only needs the observer to exist.
  globalThis.ResizeObserver ??= class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;
});
beforeEach(() => {
  clearBed();
  opened = [];
  bulk = [];
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
});

describe('selecting rows', () => {
  it.each([
    ['Shift with another letter open selects the range between them', 2, [[4, { shiftKey: true }]], [2, 3, 4]],
    ['Shift when the open letter is not in this list selects the clicked row', 99, [[4, { shiftKey: true }]], [4]],
    ['Shift after Shift keeps the first anchor and replaces the range', 2, [[4, { shiftKey: true }], [1, { shiftKey: true }]], [1, 2]],
    ['Shift with Ctrl adds the range to what is selected', null, [[1, { ctrlKey: true }], [3, { ctrlKey: true }], [5, { shiftKey: true, ctrlKey: true }]], [1, 3, 4, 5]],
    ['Ctrl starts with the open letter and adds the clicked one', 2, [[5, { ctrlKey: true }]], [2, 5]],
    ['⌘ counts as Ctrl', 2, [[5, { metaKey: true }]], [2, 5]],
  ] as [string, number | null, [number, MouseEventInit][], number[]][])('%s', async (_n, open, clicks, expected) => {
    await showList({ selected: open });
    for (const [id, keys] of clicks) await clickRow(id, keys);
    expect(pickedIds()).toEqual(expected);
    expect(selecting()).toBe(true);
    expect(opened).toEqual([]);
  });

  it('a plain click opens the letter; deselecting the last selected row leaves selection mode', async () => {
    await showList();
    await clickRow(3);
    expect(opened).toEqual([3]);
    await clickRow(4, { ctrlKey: true });
    expect(pickedIds()).toEqual([4]);
    await clickRow(4);
    expect(pickedIds()).toEqual([]);
    expect(selecting()).toBe(false);
  });

  it('Ctrl+A selects every row from the list, but in the search field selects its text', async () => {
    await showList();
    const field = target.querySelector('input#search') as HTMLInputElement;
    const inField = new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, bubbles: true, cancelable: true });
    field.dispatchEvent(inField);
    await settle();
    expect(inField.defaultPrevented).toBe(false);
    expect(selecting()).toBe(false);
    rowEl(1).dispatchEvent(new KeyboardEvent('keydown', { key: 'A', ctrlKey: true, bubbles: true, cancelable: true }));
    await settle();
    expect(pickedIds()).toEqual([1, 2, 3, 4, 5]);
    rowEl(1).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await settle();
    expect(selecting()).toBe(false);
  });
});

describe('bulk actions', () => {
  it.each([
    ['inbox', ['Прочитано', 'В архив', 'Удалить'], 'В архив', 'archive'],
    ['shared:box@x.ru', ['Прочитано', 'Удалить'], 'Удалить', 'trash'],
    ['shared:box@x.ru:junk', ['Не спам', 'Удалить'], 'Не спам', 'inbox'],
    ['trash', ['Восстановить', 'Удалить навсегда'], 'Удалить навсегда', 'purge'],
    ['archive', ['Во входящие', 'Удалить'], 'Во входящие', 'inbox'],
  ])('in %s the bar offers %j; %s sends its action with the selected rows', async (folder, labels, label, action) => {
    await showList({ folder });
    await clickRow(2, { ctrlKey: true });
    await clickRow(3, { ctrlKey: true });
    const buttons = [...target.querySelectorAll<HTMLButtonElement>('.bulk button.btn:not(.ghost)')];
    expect(buttons.map((b) => b.textContent!.trim())).toEqual(labels);
    buttons.find((b) => b.textContent!.trim() === label)!.click();
    await settle();
    expect(bulk).toEqual([[action, [2, 3]]]);
    expect(selecting()).toBe(false);
  });
});

describe('row marks', () => {
  it('keep the latest ask when an earlier answer comes back after it', async () => {
    vi.useFakeTimers();
    try {
      const asks: ((risks: unknown) => void)[] = [];
      bed.handlers.riskMap = () => new Promise((resolve) => asks.push(resolve));
      bed.handlers.vipEmails = () => [];
      await showList();
      bumpRefresh();
      vi.advanceTimersByTime(200);
      await settle();
      expect(asks).toHaveLength(2);

      asks[1]({ items: [] });  // the letter's question was answered meanwhile
      await settle();
      asks[0]({ items: [{ kind: 'owe_reply', status: 'open', at: 1_700_000_000, messageId: 2 }] });
      await settle();
      expect(target.querySelector('.row .risk')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
