// What the assistant panel reads and sends: the answer of a run, the earlier turns as the
// model gets them back, the labels of the steps and the times of the cards. Not the
// panel's look or its calls: AssistantPanel.svelte runs the commands.

import { shortMonths, shortWeekdays, clockKey } from '../planner/russianDates';

export interface Step { tool: string; summary: string; why?: string }
export interface FoundLetter { id: number; fromName?: string; fromAddr?: string; subject?: string; snippet?: string }
export interface Card {
  type?: string;
  // letter
  to?: string; subject?: string; body?: string; reply_to?: number | null;
  // chat or Telegram message
  source?: string; chat?: string | number | null; title?: string; text?: string;
  // meeting
  start?: string; end?: string | null; with?: string;
  // task
  kind?: string; due?: string | null; who?: string;
}
export interface AgentAnswer { answer: string; steps: Step[]; messages: FoundLetter[]; cards: Card[]; model: string }
export interface Turn {
  q: string;
  r: AgentAnswer | null;
  /** The steps reported while the request runs. */
  steps: Step[];
  error: string;
  /** The outcome of each card that was run or declined, by its index. */
  done: Record<number, string>;
}

export const welcomeText = 'Спросите о почте или поручите: найти, свести, написать, поставить встречу или задачу. Ищу и читаю сам; письма, встречи и задачи — только после вашего подтверждения.';
export const dayRequest = 'Разбери мой день: что важного, что сделать в первую очередь, кому ответить и что можно отложить.';
export const examples = [
  'Кто ждёт моего ответа?', 'Что я обещал и не сделал?', 'Какие встречи у меня на этой неделе?',
  'Найди счета и платежи за последний месяц', 'Сделай сводку по последним письмам от руководства',
];
export const stoppedText = 'Остановлено. Можно переформулировать просьбу короче или повторить.';
export const slowNote = 'Модель отвечает долго — так бывает на длинных просьбах и при загрузке сервера моделей. Ответ придёт сам; можно и остановить.';
// The elapsed time would only flicker on quick answers; the note is for answers that make one doubt.
export const showSecondsFrom = 5;
export const slowNoteFrom = 45;

const toolLabels: Record<string, string> = {
  search_mail: 'Поиск писем', read_thread: 'Читаю переписку', list_tasks: 'Задачи', list_events: 'Календарь',
  brief: 'Что важного', find_contact: 'Контакты', my_commitments: 'Ваши обещания',
};
export const stepLine = (s: Step): string => (toolLabels[s.tool] ?? s.tool) + ': ' + s.summary;

export type CardKind = 'email' | 'message' | 'event' | 'task';
export const cardKind = (c: Card): CardKind => (c.type === 'email' || c.type === 'message' || c.type === 'event' ? c.type : 'task');

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

/** The answer as the panel keeps it, whatever a back end left out. */
export function readAnswer(v: unknown): AgentAnswer {
  const r = (v ?? {}) as Partial<Record<keyof AgentAnswer, unknown>>;
  return {
    answer: typeof r.answer === 'string' ? r.answer : '',
    steps: list<Step>(r.steps).filter((s) => s && typeof s.tool === 'string'),
    messages: list<FoundLetter>(r.messages).filter((m) => m && typeof m.id === 'number'),
    cards: list<Card>(r.cards).filter((c) => c && typeof c === 'object'),
    model: typeof r.model === 'string' ? r.model : '',
  };
}

export function describeCard(c: Card): string {
  switch (cardKind(c)) {
    case 'email': return 'карточка письма: кому ' + (c.to ?? '') + ', тема «' + (c.subject ?? '') + '», текст: ' + (c.body ?? '').slice(0, 400);
    case 'event': return 'карточка встречи: ' + (c.title ?? '') + ', ' + (c.start ?? '');
    case 'message': return 'карточка сообщения в ' + (c.source === 'telegram' ? 'Telegram' : 'чат «Ворны»') + ' ' + (c.title || c.to || '') + ': ' + (c.text ?? '').slice(0, 300);
    default: return 'карточка задачи: ' + (c.title ?? '');
  }
}

/** Every answered turn as [request, answer], the answer followed by what was found and prepared. */
export function historyOf(turns: readonly Turn[]): [string, string][] {
  return turns.filter((t) => t.r).map((t) => {
    const r = t.r!;
    let a = r.answer;
    if (r.steps.length) a += '\n(найдено: ' + r.steps.map((s) => s.summary).join('; ') + ')';
    if (r.cards.length) a += '\n(подготовлено: ' + r.cards.map(describeCard).join('; ') + ')';
    return [t.q, a];
  });
}

/** A card's "YYYY-MM-DD[ HH:MM]" as local Unix seconds, the hour given when the text has no time. */
export function cardMoment(text: string | null | undefined, defaultHour: number): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{1,2}):(\d{2}))?/.exec(text ?? '');
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const at = m[4] === undefined ? new Date(y, mo - 1, d, defaultHour, 0) : new Date(y, mo - 1, d, Number(m[4]), Number(m[5]));
  // A date the calendar does not have (the 31st of April) would silently roll over into the next month.
  if (at.getMonth() !== mo - 1 || at.getDate() !== d) return null;
  return Math.floor(at.getTime() / 1000);
}

const hourSeconds = 3600;
/** A meeting without an end lasts an hour. */
export function eventTimes(c: Card): { start: number; end: number } | null {
  const start = cardMoment(c.start, 10);
  if (start === null) return null;
  const end = cardMoment(c.end, 10);
  return { start, end: end !== null && end > start ? end : start + hourSeconds };
}

// The task reminder comes on the morning of a due day's evening.
const reminderLeadSeconds = 8 * hourSeconds;
export function taskTimes(c: Card): { due: number | null; remindAt: number | null } {
  const due = cardMoment(c.due, 18);
  return { due, remindAt: due === null ? null : due - reminderLeadSeconds };
}

/** "пт, 13 мар, 15:00". */
export function eventWhen(c: Card): string {
  const t = eventTimes(c);
  if (!t) return c.start ?? '';
  const d = new Date(t.start * 1000);
  return shortWeekdays[d.getDay()] + ', ' + d.getDate() + ' ' + shortMonths[d.getMonth()] + ', ' + clockKey(d);
}

export function taskLine(c: Card): string {
  const due = cardMoment(c.due, 18);
  const when = due === null ? 'без срока' : 'до ' + new Date(due * 1000).toLocaleDateString('ru-RU');
  return (c.kind === 'waiting' ? 'Жду от других' : 'Задача') + ' · ' + when + (c.who ? ' · ' + c.who : '');
}
