// @vitest-environment jsdom
// The tasks board mounted with a stand-in back end: a new task saved from the editor sends
// `save_task` as the back end reads it and says when the reminder comes; an edited task
// due at 18:00 opens with an empty time and finds the person's address; the check box
// closes a task; deleting reports it to the trash. Every change reloads and is announced.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClientByName'));

import { bed, callsOf, clearBed } from './standInClient';
import TasksBoard from '../../planner/TasksBoard.svelte';
import type { Task } from '../../planner/taskBoard';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 10; i++) await tick(); flushSync(); };
const at = (y: number, m: number, d: number, h = 0, min = 0) => Math.floor(new Date(y, m - 1, d, h, min).getTime() / 1000);
let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let seen: { type: string; detail: unknown }[] = [];
let changes = 0;
const listen = (e: Event) => seen.push({ type: e.type, detail: (e as CustomEvent).detail });

const task = (more: Partial<Task>): Task => ({
  id: 5, accountId: 'work', kind: 'waiting', title: 'Смета от Ивана', due: at(2026, 3, 13, 18), who: 'Иван Петров', messageId: 12,
  quote: 'пришлю смету в пятницу', status: 'open', remindAt: null, position: 1, whoEmail: '', notifiedAt: null, remindMe: true,
  remindThem: false, source: 'mail', sourceRef: '<a@b>', sourceTitle: '', sourceMsg: '', originBox: '', ...more,
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 11, 12, 0));
  localStorage.clear();
  clearBed({
    getSetting: () => '1',
    accounts: () => [{ id: 'work', email: 'me@corp.ru' }],
    saveTask: () => 77,
    setTaskDone: () => null,
    deleteTask: () => null,
    email_for_name: () => 'ivan@stroy.example',
    searchContacts: () => [{ email: 'olga@law.example', name: 'Ольга Смирнова' }],
    moveTask: () => null,
  });
  seen = [];
  changes = 0;
  for (const name of ['vrk-personal-task-mutated', 'vrk-trashed']) window.addEventListener(name, listen);
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
  for (const name of ['vrk-personal-task-mutated', 'vrk-trashed']) window.removeEventListener(name, listen);
  vi.useRealTimers();
});

async function board(items: Task[]) {
  shown = mount(TasksBoard, {
    target,
    props: { items, onclearfocus: () => {}, onnotify: () => {}, onchanged: () => changes++, onopenmessage: () => {}, onopenmid: () => {}, onorigin: () => {} },
  });
  await settle();
}
const button = (text: string) => [...target.querySelectorAll('button')].find((b) => b.textContent!.trim().startsWith(text))!;
function type(input: HTMLInputElement, text: string) {
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

/** Drags card `id` over `over` (a card's upper half, or the column's free space) and drops it there. */
async function dragTo(id: number, over: Element) {
  target.querySelector(`[data-task="${id}"]`)!.dispatchEvent(new Event('dragstart', { bubbles: true }));
  await settle();
  for (const type of ['dragover', 'drop']) {
    const ev = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperty(ev, 'clientY', { value: -1 });
    over.dispatchEvent(ev);
    await settle();
  }
}

describe('tasks board', () => {
  it('saves a new waiting task with its reminder and says when it comes', async () => {
    await board([]);
    expect(target.querySelector('[data-column="todo"]')!.textContent).toContain('Пусто — добавьте или перетащите сюда');
    button('+ Ожидание').click();
    await settle();
    const form = target.querySelector('form')!;
    type(form.querySelector('input[aria-label="Название"]')!, 'Договор от юристов');
    const person = form.querySelector('input[aria-label="Ответственный"]') as HTMLInputElement;
    type(person, 'Оль');
    await settle();
    expect(callsOf('searchContacts').map((c) => c.args)).toEqual([['Оль', 8, null, false]]);
    expect([...form.querySelectorAll('datalist option')].map((o) => (o as HTMLOptionElement).value)).toEqual(['Ольга Смирнова <olga@law.example>']);
    type(person, 'Ольга <olga@law.example>');
    const remind = [...form.querySelectorAll('label')].find((l) => l.textContent!.trim() === 'Напомнить')!.querySelector('input')!;
    remind.click();
    await settle();
    // The setting "notify_responsible" is on, so the person is reminded by letter too.
    expect(form.textContent).toContain('Ольга — письмом');
    expect(form.textContent).toContain('Когда наступит время, Ольга получит письмо');
    button('Добавить').click();
    await settle();

    expect(callsOf('saveTask').map((c) => c.args[0])).toEqual([{
      id: null, kind: 'waiting', title: 'Договор от юристов', due: null, who: 'Ольга', remindAt: at(2026, 3, 12, 10),
      whoEmail: 'olga@law.example', remindMe: true, remindThem: true,
    }]);
    expect(target.querySelector('[role="status"]')!.textContent).toBe('Напоминание чт, 12 мар, 10:00: вам и Ольга письмом');
    expect(target.querySelector('form')).toBeNull();
    expect(changes).toBe(1);
    expect(seen.map((s) => s.type)).toEqual(['vrk-personal-task-mutated']);
  });

  it('edits a task due at 18:00 with an empty time and the address found for the name', async () => {
    await board([task({})]);
    expect(target.querySelector('[data-task="5"]')!.textContent).toContain('до пт, 13 мар');
    (target.querySelector('[data-task="5"] .body') as HTMLButtonElement).click();
    await settle();
    const form = target.querySelector('form')!;
    expect((form.querySelector('.time-field input') as HTMLInputElement).value).toBe('');
    expect(callsOf('email_for_name').map((c) => c.args[0])).toEqual([{ name: 'Иван Петров' }]);
    expect(form.textContent).toContain('✉ ivan@stroy.example');
    button('Сохранить').click();
    await settle();
    expect(callsOf('saveTask')[0].args[0]).toMatchObject({ id: 5, due: at(2026, 3, 13, 18), who: 'Иван Петров', whoEmail: 'ivan@stroy.example', remindAt: null });
    expect(target.querySelector('[role="status"]')).toBeNull();
  });

  it('the check box closes the task; deleting it goes to the trash', async () => {
    await board([task({})]);
    (target.querySelector('input[aria-label="Отметить сделанным"]') as HTMLInputElement).click();
    await settle();
    expect(callsOf('setTaskDone').map((c) => c.args)).toEqual([[5, true]]);

    (target.querySelector('[data-task="5"] .body') as HTMLButtonElement).click();
    await settle();
    button('Удалить').click();
    await settle();
    expect(callsOf('deleteTask').map((c) => c.args)).toEqual([[5]]);
    expect(seen).toEqual([
      { type: 'vrk-personal-task-mutated', detail: null },
      { type: 'vrk-personal-task-mutated', detail: null },
      { type: 'vrk-trashed', detail: { kind: 'task', title: 'Смета от Ивана' } },
    ]);
    expect(changes).toBe(2);
  });

  it('a dropped card takes the middle of its new neighbours, or 0 in an empty column', async () => {
    await board([task({ id: 1, kind: 'todo', position: 1 }), task({ id: 2, kind: 'todo', position: 2 }), task({ id: 3, position: 7 })]);
    await dragTo(3, target.querySelector('[data-task="2"] .title')!);
    await dragTo(1, target.querySelector('[data-column="done"]')!);
    expect(callsOf('moveTask').map((c) => c.args)).toEqual([[3, 'todo', 1.5], [1, 'done', 0]]);
    expect(changes).toBe(2);
  });
});
