// How the answer to an invitation is getting on, per event uid and shared by every answer
// bar: the back end's "rsvp-sent" settles a sending answer, a minute without it fails it,
// and a sent one is forgotten after a few seconds. The answer itself is the bar's.

import { writable, type Readable } from 'svelte/store';

export type AnswerStatus =
  | { state: 'sending' }
  | { state: 'sent'; demo?: boolean; self?: boolean }
  | { state: 'failed'; error: string };

export const answers = [
  { response: 'accepted', label: 'Пойду' },
  { response: 'tentative', label: 'Под вопросом' },
  { response: 'declined', label: 'Не пойду' },
] as const;

export const sendingLimitMs = 60_000;
export const sentShownMs = 4_000;
export const noServerAnswer = 'почтовый сервер не ответил за минуту — проверьте ящик и попробуйте ещё раз';

const store = writable<Record<string, AnswerStatus>>({});
export const answerStatuses: Readable<Record<string, AnswerStatus>> = store;
const timers = new Map<string, ReturnType<typeof setTimeout>>();

function put(uid: string, status: AnswerStatus | null) {
  clearTimeout(timers.get(uid));
  timers.delete(uid);
  store.update((all) => {
    const next = { ...all };
    if (status) next[uid] = status; else delete next[uid];
    return next;
  });
  if (status?.state === 'sending') timers.set(uid, setTimeout(() => put(uid, { state: 'failed', error: noServerAnswer }), sendingLimitMs));
  if (status?.state === 'sent') timers.set(uid, setTimeout(() => put(uid, null), sentShownMs));
}

export const answerSending = (uid: string) => put(uid, { state: 'sending' });
export const answerFailed = (uid: string, error: string) => put(uid, { state: 'failed', error });

/** The "rsvp-sent" payload: {uid, ok, demo?, self?, error?}. */
export function answerSettled(payload: unknown) {
  const p = (payload ?? {}) as { uid?: unknown; ok?: unknown; demo?: unknown; self?: unknown; error?: unknown };
  if (typeof p.uid !== 'string') return;
  if (p.ok === true) put(p.uid, { state: 'sent', demo: p.demo === true, self: p.self === true });
  else put(p.uid, { state: 'failed', error: String(p.error ?? '') });
}

/** The line under the buttons. */
export function answerLine(status: AnswerStatus | undefined, answered: boolean): string {
  switch (status?.state) {
    case 'sending': return 'Отмечено. Отправляю ответ организатору…';
    case 'sent':
      if (status.demo) return 'Отмечено (в демо-ящике ответ не отправляется)';
      if (status.self) return 'Отмечено — встречу организовали вы сами, письмо не нужно';
      return 'Ответ отправлен организатору';
    case 'failed': return 'Не удалось отправить ответ: ' + status.error;
    default: return answered ? 'Можно изменить ответ — организатор получит новый' : 'Ответ уйдёт организатору письмом';
  }
}
