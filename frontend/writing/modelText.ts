// What the writer and the conversation assistant do with model text: the check of a
// letter's figures against the conversation, the cleaning of a reply the model wrote,
// reply variants, requests that create a task or proposal, and the mail styling of
// the writer's HTML. No calls here; the views make them.

import { listText, type SourceLetter } from './letterRules';

export interface Finding {
  kind: string;
  text: string;
}

const months = '(?:января|февраля|марта|апреля|мая|июня|июля|августа|сентября|октября|ноября|декабря)';
const currency = '(?:₽|рублей|рубля|рубль|руб\\.?|р\\.|тыс\\.?|млн|млрд|\\$|€|USD|EUR)';

/** In this order: a later kind's value already reported under an earlier one is not repeated. */
const checks: { kind: string; pattern: RegExp }[] = [
  { kind: 'уточнить', pattern: /\[уточнить\]/gi },
  { kind: 'сумма', pattern: new RegExp('\\d[\\d \\u00a0]*(?:[.,]\\d+)?\\s?' + currency, 'giu') },
  { kind: 'проценты', pattern: /\d+(?:[.,]\d+)?\s?%/g },
  { kind: 'дата', pattern: new RegExp('\\b\\d{1,2}[./]\\d{1,2}(?:[./]\\d{2,4})?\\b|\\b\\d{1,2}\\s+' + months + '(?:\\s+\\d{4})?', 'giu') },
  { kind: 'номер', pattern: /\d[\d -]{6,}\d/g },
  { kind: 'адрес', pattern: /[\w.+-]+@[\w-]+(?:\.[\w-]+)+/g },
];

/** Lower case without spaces, no-break spaces and hyphens; every way of writing roubles as ₽. */
export function normaliseFigure(text: string): string {
  return text.toLowerCase().replace(/[\s\u00a0-]/g, '').replace(/(рублей|рубля|рубль|руб\.?|р\.)$/u, '₽');
}

const digitsOf = (s: string) => s.replace(/\D/g, '');

/**
 * The figures of the letter that the conversation never mentions: amounts, percentages,
 * dates, long numbers and addresses; "[уточнить]" always. An amount counts as mentioned
 * when its number does, whatever the currency's spelling.
 */
export function checkFigures(letter: string, context: string): Finding[] {
  const known = normaliseFigure(context);
  const seen = new Set<string>();
  const amountDigits = new Set<string>();
  const found: Finding[] = [];
  for (const { kind, pattern } of checks) {
    for (const m of letter.matchAll(pattern)) {
      const value = m[0].trim();
      const norm = normaliseFigure(value);
      if (seen.has(norm)) continue;
      seen.add(norm);
      if (kind === 'сумма' || kind === 'проценты') amountDigits.add(digitsOf(value));
      if (kind === 'номер' && amountDigits.has(digitsOf(value))) continue;
      if (kind !== 'уточнить') {
        const probe = kind === 'сумма' ? (norm.match(/[\d.,]+/)?.[0] ?? norm).replace(/[.,]$/, '') : norm;
        if (known.includes(probe)) continue;
      }
      found.push({ kind, text: value });
    }
  }
  return found;
}

/**
 * What a letter's figures are checked against: every letter of the conversation with its
 * sender, recipients and copies, subject and text, then the instruction and the new
 * letter's recipients and copies — an address the user only saw in a copy is known.
 */
export function checkContext(thread: readonly Pick<SourceLetter, 'fromName' | 'fromAddr' | 'to' | 'cc' | 'subject' | 'bodyText'>[],
  instruction: string, to: string, cc: string): string {
  return [...thread.map((t) => [t.fromName, t.fromAddr, listText(t.to), listText(t.cc), t.subject, t.bodyText ?? ''].join('\n')),
    instruction, to, cc].join('\n');
}

const headerLine = /^\s*(\*\*)?\s*(кому|копия|скрытая копия|тема|to|cc|subject)\s*(\*\*)?\s*:/iu;
const headingLine = /^\s*(\*\*)?\s*((готовый|вот|вариант|черновик)\s+)?(ответ|письмо|вариант|черновик)[^\n]{0,60}:\s*(\*\*)?\s*$/iu;

/** A reply text the model wrote, without header lines, a leading heading and the first rule line. */
export function cleanReply(text: string): string {
  const lines = text.split('\n');
  while (lines.length && (lines[0].trim() === '' || headerLine.test(lines[0]) || headingLine.test(lines[0]))) lines.shift();
  const rule = lines.findIndex((l) => /^\s*-{3,}\s*$/.test(l));
  if (rule >= 0) lines.splice(rule, 1);
  return lines.join('\n').trim();
}

export const variantsPrompt = 'Предложи 3 коротких варианта ответа на эту переписку по смыслу — по 2–6 слов, каждый с новой строки, без нумерации, кавычек и пояснений.';

/** At most three short variants out of the model's lines. */
export function replyVariants(answer: string): string[] {
  return answer.split('\n')
    .map((l) => l.replace(/^[\s\-•*\d.)«"]+/u, '').replace(/[»".]+$/u, '').trim())
    .filter((l) => l !== '' && l.length <= 60)
    .slice(0, 3);
}

export const baseReplyPrompt = 'Подготовь ответ всем участникам переписки от моего имени, по её контексту и тону. Выведи только текст письма — с обращением и подписью, без строк «Кому», «Копия», «Тема» и без пояснений до или после.';
export const replyPrompt = (gist = '') => baseReplyPrompt + (gist ? ' Смысл ответа: ' + gist + '.' : '');
export const attachmentsQuestion = 'Что во вложениях переписки: коротко по каждому файлу — суть, суммы, сроки, что от меня требуется? Если что-то не прочиталось (скан) — скажи.';

export interface Chip { label: string; gist?: string; question?: string; reply?: boolean }
export function quickChips(files: number): Chip[] {
  const chips: Chip[] = [
    { label: 'Подготовь ответ', reply: true },
    { label: 'Принято, беру в работу', reply: true, gist: 'принято, беру в работу' },
    { label: 'Уточнить сроки', reply: true, gist: 'уточнить сроки и что нужно от меня' },
    { label: 'О чём переписка?', question: 'Коротко: о чём переписка, что от меня ждут и к какому сроку?' },
    { label: 'Сделать задачей', question: 'Сделай задачу по этой переписке' },
    { label: 'В предложения', question: 'Сделай предложение по этой переписке' },
  ];
  if (files > 0) chips.push({ label: files === 1 ? 'Что во вложении?' : 'Что во вложениях?', question: attachmentsQuestion });
  return chips;
}

/** A typed question that asks for a reply text. */
export function asksForReply(question: string): boolean {
  const q = question.toLowerCase();
  return /(подготов|напиш|ответ|ответь|ответить|составь)[\s\S]{0,30}?(ответ|письм)/u.test(q) || /^\s*(ответь|ответить)/u.test(q);
}

export type CreationKind = 'task' | 'proposal' | 'meeting';

/** A typed request to create a task, a proposal or a meeting, with what is left of it. */
export function creationRequest(question: string): { kind: CreationKind; rest: string } | null {
  const m = /^\s*(?:пожалуйста[,\s]+)?(?:сделай|создай|поставь|добавь|заведи|запиши|оформи)\s+(?:(?:мне|нам)\s+)?(задачу|задачи|предложение|предложения|встречу|встречи|созвон)(?=$|[\s:—,.!-])[\s:—,.!-]*([\s\S]*)$/iu
    .exec(question);
  if (!m) return null;
  const word = m[1].toLowerCase();
  const kind: CreationKind = word.startsWith('задач') ? 'task' : word.startsWith('предлож') ? 'proposal' : 'meeting';
  const rest = m[2].replace(/^(по этой переписке|по этому письму|по переписке|по письму)\.?\s*/iu, '').trim();
  return { kind, rest };
}

const whatToMake: Record<CreationKind, string> = {
  task: 'задачу для меня', meeting: 'встречу', proposal: 'предложение (просьбу, срок или обещание)',
};

export function creationPrompt(request: string, kind: CreationKind, today: string): string {
  return 'По этой переписке и просьбе пользователя «' + request + '» сформулируй ' + whatToMake[kind]
    + '. Ответь только JSON без пояснений: {"title": "что сделать, коротко, до 120 символов", "date": "ГГГГ-ММ-ДД или пустая строка", "time": "ЧЧ:ММ или пустая строка", "kind": "meeting | deadline | request | promise_mine | promise_theirs"}. Сегодня '
    + today + '.';
}

const kinds = ['meeting', 'deadline', 'request', 'promise_mine', 'promise_theirs'];

/** What the model's JSON gives for a creation; what it does not give stays empty, the kind "request". */
export function readCreation(answer: string, kind: CreationKind): { title: string; date: string; time: string; kind: string } {
  const out = { title: '', date: '', time: '', kind: kind === 'meeting' ? 'meeting' : 'request' };
  const json = /\{[\s\S]*?\}/.exec(answer)?.[0];
  if (!json) return out;
  try {
    const v = JSON.parse(json) as Record<string, unknown>;
    if (typeof v.title === 'string' && v.title.trim() && !v.title.includes('до 120 символов')) out.title = v.title.trim();
    if (typeof v.date === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(v.date)) out.date = v.date;
    if (typeof v.time === 'string' && /^\d{1,2}:\d{2}$/.test(v.time)) out.time = v.time.padStart(5, '0');
    if (kind === 'proposal' && typeof v.kind === 'string' && kinds.includes(v.kind)) out.kind = v.kind;
  } catch { /* an unusable answer leaves the fallbacks */ }
  return out;
}

/** Seconds of the local date at the time (09:00 without one), or null without a date. */
export function dueSeconds(date: string, time: string): number | null {
  if (!date) return null;
  const [y, mo, d] = date.split('-').map(Number);
  const [h, mi] = (time || '09:00').split(':').map(Number);
  return Math.floor(new Date(y, mo - 1, d, h, mi).getTime() / 1000);
}

const tableStyle = 'border-collapse:collapse;margin:6px 0 12px';
const headStyle = 'border:1px solid #c9c9d1;padding:4px 8px;background:#f3f3f6;text-align:left;vertical-align:top';
const cellStyle = 'border:1px solid #c9c9d1;padding:4px 8px;vertical-align:top';
const blockquoteStyle = 'margin:0 0 12px;padding-left:12px;border-left:3px solid #c9c9d1;color:#555';

/** Tables and quotes carry their look inline: mail clients drop the writer's style sheet. */
export function styleForMail(html: string): string {
  const box = document.createElement('div');
  box.innerHTML = html;
  for (const t of box.querySelectorAll('table')) t.setAttribute('style', tableStyle);
  for (const c of box.querySelectorAll('th, td')) {
    c.setAttribute('style', c.localName === 'th' ? headStyle : cellStyle);
    const only = c.children.length === 1 && c.firstElementChild?.localName === 'p' && c.childNodes.length === 1 ? c.firstElementChild : null;
    if (only) only.replaceWith(...only.childNodes);
  }
  for (const q of box.querySelectorAll('blockquote')) q.setAttribute('style', blockquoteStyle);
  return box.innerHTML;
}

/**
 * Reveals a target text a few characters per frame; a target that does not continue
 * the shown text starts over. `frame` is the page's animation frame, a test's own.
 */
export class Typewriter {
  shown = '';
  private target = '';
  private pending = false;
  constructor(private onchange: (text: string) => void, private frame: (step: () => void) => void = (s) => requestAnimationFrame(s)) {}

  set(target: string) {
    if (!target.startsWith(this.shown)) { this.shown = ''; this.onchange(''); }
    this.target = target;
    this.schedule();
  }

  flush() {
    this.shown = this.target;
    this.onchange(this.shown);
  }

  private schedule() {
    if (this.pending || this.shown === this.target) return;
    this.pending = true;
    this.frame(() => {
      this.pending = false;
      const remaining = this.target.length - this.shown.length;
      if (remaining <= 0) return;
      this.shown = this.target.slice(0, this.shown.length + Math.max(2, Math.ceil(remaining / 14)));
      this.onchange(this.shown);
      this.schedule();
    });
  }
}

export interface EditorAction { id: string; label: string; title?: string }

/** The model's actions over a selection in the summary editor; the letter editor adds tone and translation. */
export const summaryActions: EditorAction[] = [
  { id: 'shorter', label: 'Короче' }, { id: 'longer', label: 'Подробнее', title: 'Раскрыть подробнее' },
  { id: 'formal', label: 'Официальнее' }, { id: 'client', label: 'Для клиента', title: 'Вежливо, без внутренних деталей' },
  { id: 'list', label: 'Списком' }, { id: 'table', label: 'Таблицей' }, { id: 'fix', label: 'Исправить', title: 'Орфография, пунктуация, стиль' },
  { id: 'custom', label: 'Своё…', title: 'Своя просьба к модели' },
];
export const letterActions: EditorAction[] = [
  ...summaryActions.slice(0, 3), { id: 'softer', label: 'Мягче' }, ...summaryActions.slice(3, 7),
  { id: 'english', label: 'EN', title: 'Перевести на английский' }, { id: 'russian', label: 'RU', title: 'Перевести на русский' },
  summaryActions[7],
];
