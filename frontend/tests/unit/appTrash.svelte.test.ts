// @vitest-environment jsdom
// The application trash mounted with a stand-in back end: restoring raises the restore
// events and names the item (an unknown kind as «Запись»), a kind filter whose last item
// is gone lets the other kinds show again, and failures show the back end's text.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { bed, callsOf, clearBed } from './standInClient';

import AppTrashView from '../../mail/AppTrashView.svelte';
import type { TrashEntry } from '../../mail/appTrash';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 8; i++) await tick(); flushSync(); };
const now = Math.floor(Date.now() / 1000);

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
let toasts: string[] = [];
let restored: unknown[] = [];
const onRestored = (e: Event) => restored.push((e as CustomEvent).detail ?? e.type);

/** A back end whose list loses an item once it is restored. */
function trashOf(entries: TrashEntry[]) {
  let kept = [...entries];
  bed.handlers.trashList = () => kept;
  bed.handlers.trashRestore = (id: number) => { kept = kept.filter((e) => e.id !== id); return null; };
}
async function showTrash() {
  shown = mount(AppTrashView, { target, props: { mailCount: 4, onback: () => {}, ontoast: (t: string) => { toasts.push(t); } } });
  await settle();
}
const titles = () => [...target.querySelectorAll('.row b')].map((b) => b.textContent);
const buttonOf = (text: string, scope: ParentNode = target) =>
  [...scope.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent!.trim() === text)!;
const restore = async (title: string) => {
  const row = [...target.querySelectorAll('.row')].find((r) => r.querySelector('b')!.textContent === title)!;
  buttonOf('Вернуть', row).click();
  await settle();
};

beforeEach(() => {
  clearBed();
  toasts = [];
  restored = [];
  target = newTarget();
  window.addEventListener('vrk-restored', onRestored);
  window.addEventListener('vorna-protocols', onRestored);
});
afterEach(() => {
  shown = takeDown(target, shown);
  window.removeEventListener('vrk-restored', onRestored);
  window.removeEventListener('vorna-protocols', onRestored);
});

describe('restoring from the application trash', () => {
  it('names what came back and raises the restore events, an unknown kind as «Запись»', async () => {
    trashOf([
      { id: 1, kind: 'protocol', title: 'Планёрка', detail: '', deletedAt: now - 60 },
      { id: 2, kind: 'widget', title: 'Виджет', detail: '', deletedAt: now - 60 },
    ]);
    await showTrash();
    await restore('Планёрка');
    await restore('Виджет');
    expect(callsOf('trashRestore').map((c) => c.args)).toEqual([[1], [2]]);
    expect(toasts).toEqual(['Протокол «Планёрка» — на месте', 'Запись «Виджет» — на месте']);
    expect(restored).toEqual(['protocol', 'vorna-protocols', 'widget']);
    expect(target.querySelector('.empty')?.textContent).toBe('Пусто — удалённое в приложении появится здесь.');
  });

  it('a kind whose last item came back no longer hides the other kinds', async () => {
    trashOf([
      { id: 1, kind: 'task', title: 'Позвонить', detail: '', deletedAt: now - 60 },
      { id: 2, kind: 'draft', title: 'Смета', detail: '', deletedAt: now - 60 },
      { id: 3, kind: 'draft', title: 'Акт', detail: '', deletedAt: now - 60 },
    ]);
    await showTrash();
    buttonOf('Задача · 1').click();
    await settle();
    expect(titles()).toEqual(['Позвонить']);
    await restore('Позвонить');
    expect(titles()).toEqual(['Смета', 'Акт']);
  });

  it('shows the back end\'s text when the list or a restore fails', async () => {
    bed.handlers.trashList = () => { throw new Error('Error: хранилище недоступно'); };
    await showTrash();
    expect(target.querySelector('.error')?.textContent).toBe('хранилище недоступно');
    expect(titles()).toEqual([]);

    unmount(shown!);
    trashOf([{ id: 5, kind: 'task', title: 'Позвонить', detail: '', deletedAt: now - 60 }]);
    bed.handlers.trashRestore = () => { throw new Error('Error: задача уже есть'); };
    await showTrash();
    await restore('Позвонить');
    expect(target.querySelector('.error')?.textContent).toBe('задача уже есть');
    expect(titles()).toEqual(['Позвонить']);
    expect(restored).toEqual([]);
  });
});
