// What was deleted inside the application (protocols, tasks, meetings, drafts, signatures,
// dossier cards) and waits 30 days in its own trash: the labels, the days left, the search,
// the notices of deletion and the undo that restores the newest items of a kind.

export interface TrashEntry { id: number | string; kind: string; title: string; detail: string; deletedAt: number }

export const trashKinds: Record<string, string> = {
  protocol: 'Протокол', task: 'Задача', event: 'Встреча', draft: 'Черновик', signature: 'Подпись', dossier: 'Досье',
};
export const kindLabel = (kind: string): string => trashKinds[kind] ?? kind;

/** The back end forgets an item this many days after its deletion. */
export const keptDays = 30;

export function daysLeft(deletedAt: number, now = Date.now() / 1000): number {
  return Math.max(1, keptDays - Math.floor((now - deletedAt) / 86_400));
}

export const matchesSearch = (e: TrashEntry, search: string): boolean =>
  `${e.title} ${e.detail} ${kindLabel(e.kind)}`.toLowerCase().includes(search.trim().toLowerCase());

export function entryLine(e: TrashEntry, now = Date.now() / 1000): string {
  const at = new Date(e.deletedAt * 1000);
  const day = at.toLocaleDateString('ru-RU', { day: 'numeric', month: 'long' });
  const time = at.toLocaleTimeString('ru-RU', { hour: '2-digit', minute: '2-digit' });
  return [kindLabel(e.kind), e.detail, `удалено ${day}, ${time}`, `осталось ${daysLeft(e.deletedAt, now)} дн.`].filter(Boolean).join(' · ');
}

/** The notice a view's deletion raises with the window event "vrk-trashed". */
export interface Trashed { kind: string; title?: string; n?: number }

export function trashedText(t: Trashed): string {
  const n = t.n ?? 1;
  if (n <= 1) return `${trashKinds[t.kind] ?? 'Запись'} «${t.title ?? ''}» — в корзине`;
  return `${trashKinds[t.kind] ?? 'Записи'}: ${n} шт. — в корзине`;
}

/** The notice once an item is back where it was deleted from. */
export const restoredText = (e: Pick<TrashEntry, 'kind' | 'title'>): string => `${trashKinds[e.kind] ?? 'Запись'} «${e.title}» — на месте`;

/** The ids the undo of a deletion restores: the newest n items of that kind. */
export function newestOfKind(entries: TrashEntry[], kind: string, n: number): (number | string)[] {
  return entries.filter((e) => e.kind === kind).sort((a, b) => b.deletedAt - a.deletedAt).slice(0, Math.max(1, n)).map((e) => e.id);
}

/** Entering the trash checks the mailboxes at most this often. */
export const trashSyncEveryMs = 60_000;
let lastTrashSync = -Infinity;

/** Whether entering the trash now should check the mailboxes; remembered for the page's life. */
export function trashSyncDue(now = performance.now()): boolean {
  if (now - lastTrashSync < trashSyncEveryMs) return false;
  lastTrashSync = now;
  return true;
}
