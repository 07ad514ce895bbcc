// The rules of the document assistant that need no window: the shapes the back end answers,
// the plan cut down to the ticked items, the word-level difference of two paragraphs, the
// order of changes and of a version pair, and the texts built from them. The dialog is DocAssistant.svelte.

import { dayAndShortMonth, months } from '../planner/russianDates';

/** Where a document comes from, passed to the back end as it is. */
export type DocSource = Record<string, unknown>;
export interface DocVersion { src: DocSource; name: string; date: number; from: string }
export interface DocFile { name: string; data: string; size: number }

export interface EditItem {
  kind: 'edit' | 'insert' | 'remove'; p: number; after: number; para: string; find: string; replace: string; text: string; why: string; ok: boolean;
}
export interface EditPlanBody {
  edits: { p: number; find: string; replace: string }[];
  insert: { after: number; text: string }[];
  remove: { p: number }[];
}
export interface EditPlan { summary: string; cut: boolean; missing: string[]; items: EditItem[]; plan: EditPlanBody }
export interface ApplyResult { done: number; file: DocFile; skipped: string[] }
export interface DocChange { kind: 'changed' | 'added' | 'removed'; p: number; old: string; new: string; level: string; note: string }
export interface Comparison { changes: DocChange[]; redline: DocFile }
export interface Duty { kind: 'promise_mine' | 'promise_theirs' | 'deadline'; title: string; date: string; who: string; quote: string }
export interface Obligations { ourSide: string; duties: Duty[]; added: number }

export const docxMime = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

/** Documents the assistant reads: Word's own format, whatever the case of its extension. */
export const isDocx = (name: string): boolean => /\.docx$/i.test(name);

/** A chat room's message carries a room, a Telegram message a chat; a file from disk its bytes. */
export function sourcePlace(src: DocSource): 'mail' | 'chat' | 'telegram' | 'disk' {
  if ('roomId' in src) return 'chat';
  if ('chatId' in src) return 'telegram';
  if ('data' in src) return 'disk';
  return 'mail';
}

/** Items as shown; an insertion may come named by the paragraph it follows (`p`) with its text as the replacement. */
export const readItems = (items: EditItem[] | null | undefined): EditItem[] => (items ?? []).map((item) =>
  item.kind === 'insert' ? { ...item, after: item.after ?? item.p, text: item.text ?? item.replace } : item);

/** The plan as sent for writing: only what a ticked item still stands for. */
export function checkedPlan(plan: EditPlanBody, items: EditItem[], checked: boolean[]): EditPlanBody {
  const on = items.filter((item, i) => checked[i] && item.ok);
  const has = (kind: EditItem['kind'], same: (item: EditItem) => boolean) => on.some((item) => item.kind === kind && same(item));
  return {
    edits: (plan.edits ?? []).filter((e) => has('edit', (i) => i.p === e.p && i.find === e.find && i.replace === e.replace)),
    insert: (plan.insert ?? []).filter((e) => has('insert', (i) => i.after === e.after && i.text === e.text)),
    remove: (plan.remove ?? []).filter((e) => has('remove', (i) => i.p === e.p)),
  };
}

/** The count of written changes: 1 «правка», 2 to 4 «правки», any other «правок». */
export function doneLine(done: number): string {
  const word = done === 1 ? 'правка' : done >= 2 && done <= 4 ? 'правки' : 'правок';
  return 'Готово: ' + done + ' ' + word + ' исправлениями';
}

const mebibyte = 1_048_576;
export function fileSize(bytes: number): string {
  if (bytes > mebibyte) return (bytes / mebibyte).toFixed(1) + ' МБ';
  return Math.max(1, Math.round(bytes / 1024)) + ' КБ';
}

export function itemTag(item: EditItem): string {
  if (item.kind === 'insert') return 'новый абзац после п. ' + item.after;
  return (item.kind === 'remove' ? 'удалить абзац' : 'замена') + ' п. ' + item.p;
}

const contextChars = 80;
/** A replacement in its place: the paragraph's text just before and after the found words. */
export function replacementParts(item: Pick<EditItem, 'para' | 'find' | 'replace'>): { before: string; find: string; replace: string; after: string } {
  const at = item.find ? (item.para ?? '').indexOf(item.find) : -1;
  if (at < 0) return { before: '', find: item.find, replace: item.replace, after: '' };
  const end = at + item.find.length;
  return {
    before: item.para.slice(Math.max(0, at - contextChars), at), find: item.find, replace: item.replace,
    after: item.para.slice(end, end + contextChars),
  };
}

export interface Piece { kind: 'same' | 'removed' | 'added'; text: string }
// The table of common subsequences grows with the product of the two lengths; past this
// a paragraph pair would hold the window, so it is shown as replaced whole.
export const diffCellLimit = 160_000;

/** Old and new text in pieces of words and white space, kept, removed or added; removal first where both fit. */
export function wordDiff(before: string, after: string): Piece[] {
  const a = before.match(/\s+|\S+/g) ?? [];
  const b = after.match(/\s+|\S+/g) ?? [];
  const out: Piece[] = [];
  const push = (kind: Piece['kind'], text: string) => {
    const last = out.at(-1);
    if (last?.kind === kind) last.text += text; else out.push({ kind, text });
  };
  if (a.length * b.length > diffCellLimit) {
    if (before) push('removed', before);
    if (after) push('added', after);
    return out;
  }
  const width = b.length + 1;
  const common = new Uint32Array((a.length + 1) * width);
  for (let i = a.length - 1; i >= 0; i--) {
    for (let j = b.length - 1; j >= 0; j--) {
      common[i * width + j] = a[i] === b[j] ? common[(i + 1) * width + j + 1] + 1 : Math.max(common[(i + 1) * width + j], common[i * width + j + 1]);
    }
  }
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (i < a.length && j < b.length && a[i] === b[j]) { push('same', a[i]); i++; j++; }
    else if (i < a.length && (j >= b.length || common[(i + 1) * width + j] >= common[i * width + j + 1])) push('removed', a[i++]);
    else push('added', b[j++]);
  }
  return out;
}

const levelRank = (level: string) => { const r = ['важно', 'внимание', 'мелочь'].indexOf(level); return r < 0 ? 3 : r; };
/** Weightiest first, then in the document's order. */
export const orderedChanges = (changes: DocChange[]): DocChange[] =>
  [...changes].sort((x, y) => levelRank(x.level) - levelRank(y.level) || x.p - y.p);

export const changeKind = (c: DocChange): string =>
  (c.kind === 'added' ? 'добавлено после п. ' : (c.kind === 'removed' ? 'удалено' : 'изменено') + ' п. ') + c.p;

const noteLines = 8;
/** What the reply with remarks starts with: the weighty changes only, or nothing when there are none. */
export function remarksText(changes: DocChange[]): string {
  const lines = orderedChanges(changes).filter((c) => c.level === 'важно' || c.level === 'внимание').slice(0, noteLines)
    .map((c) => '— п. ' + c.p + ': ' + (c.note || (c.kind === 'added' ? c.new : c.kind === 'removed' ? 'удалено «' + c.old + '»' : c.new)));
  return lines.length ? ['Посмотрели новую редакцию. Замечания:', ...lines].join('\n') : '';
}

export interface DocVersionPair { old: DocVersion; new: DocVersion }
/** A version dated after this document is the newer one; otherwise, undated ones too, this document is. */
export const versionPair = (self: DocVersion, other: DocVersion): DocVersionPair =>
  other.date > self.date ? { old: self, new: other } : { old: other, new: self };

export const versionDate = (seconds: number): string => (seconds ? dayAndShortMonth(new Date(seconds * 1000), true) : '');

/** "5 июня 2026" for an ISO date; a date the document ties to a condition has none. */
export function dutyDate(iso: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(iso ?? '');
  const month = m ? Number(m[2]) : 0;
  if (!m || month < 1 || month > 12) return 'срок по условию';
  return Number(m[3]) + ' ' + months[month - 1] + ' ' + m[1];
}

export const dutyKind = (kind: Duty['kind']): string => (kind === 'promise_mine' ? 'Мы' : kind === 'promise_theirs' ? 'Нам' : 'Срок');
