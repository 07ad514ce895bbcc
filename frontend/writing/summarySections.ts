// The writer's side panel reads the model's summary of a conversation: sections by what
// they are about (what the user is waited for, what is asked, promised, due, paid), the
// tone of a key fact and the look of a fact found without a model, and the words of an
// item worth finding in the letters it points to. No calls here.

export type Tone = 'wait' | 'ask' | 'promise' | 'deadline' | 'money' | 'other';
export interface SummarySection { title: string; tone: Tone; items: string[] }
/** A fact the model found, and one found by patterns; `letters` are 1-based positions in the thread. */
export interface KeyFact { kind: string; value: string; about?: string; who?: string; quote?: string; letters?: number[] }
export interface PlainFact { kind: string; value: string; context?: string; letters?: number[] }
/** The answer of `thread_facts`: the facts, and the attached files read for them as [letter number, name, characters]. */
export interface PlainFacts { facts: PlainFact[]; attachments: [number, string, number][] }

/** A `thread_facts` answer as the panel shows it; an answer that does not read is nothing found. */
export function readPlainFacts(answer: unknown): PlainFacts {
  const a = answer as Partial<PlainFacts> | null;
  return { facts: Array.isArray(a?.facts) ? a.facts : [], attachments: Array.isArray(a?.attachments) ? a.attachments : [] };
}

/** What a key fact is about, by its kind: asked of the user, awaited, agreed, due, money, changed, risky. */
export type FactTone = 'ask' | 'wait' | 'deal' | 'due' | 'money' | 'change' | 'risk' | 'other';
const factTones: [FactTone, RegExp][] = [
  ['ask', /ждут от вас|вопрос|просьб/u],
  ['wait', /вы ждёте|вы ждете|ждём/u],
  ['deal', /договор|решил|обещ/u],
  ['due', /срок|дедлайн/u],
  ['money', /деньг|сумм|оплат|счёт/u],
  ['change', /измен/u],
  ['risk', /риск|расхожд|внимани/u],
];
export function factTone(kind: string): FactTone {
  const k = kind.toLowerCase();
  return factTones.find(([, words]) => words.test(k))?.[0] ?? 'other';
}

/** How a fact found without a model looks: a bank account and a taxpayer number are requisites, not money. */
export type PlainLook = 'deadline' | 'money' | 'requisites' | 'promise' | 'other';
const plainLooks: Record<string, PlainLook> = {
  'срок': 'deadline', 'сумма': 'money', 'счёт': 'requisites', 'ИНН': 'requisites', 'процент': 'money', 'дата': 'promise', 'телефон': 'other',
};
export const plainLook = (kind: string): PlainLook => plainLooks[kind] ?? 'other';

/** "Учтены вложения: <name> [<letter>], …"; empty when no file was read. */
export function attachmentsLine(files: PlainFacts['attachments']): string {
  return files.length ? 'Учтены вложения: ' + files.map(([n, name]) => name + ' [' + n + ']').join(', ') : '';
}

const listItem = /^(?:[-•*–—]|\d{1,2}[.)])\s+/u;
const ruleLine = /^[-*_]{3,}$/;
const heading = /^#{1,6}\s+(.*)$/u;
const boldLabel = /^\*\*(.+?)\*\*\s*:?\s*(.*)$/u;
const saysNothing = /^(?:нет|ничего|не выявлено|не найдено|отсутству\p{L}*|[-–—])\.?$/iu;
const continuation = /^[\p{Ll}«"(]/u;

export function sectionTone(title: string): Tone {
  const t = title.toLowerCase();
  if (/ждёте|ждете|ожида/u.test(t)) return 'wait';
  if (/хотят|просят|вопрос/u.test(t)) return 'ask';
  if (/обещ/u.test(t)) return 'promise';
  if (/срок/u.test(t)) return 'deadline';
  if (/сумм|реквизит|документ/u.test(t)) return 'money';
  return 'other';
}

/**
 * The summary cut into titled sections of items; null when no title says what its
 * section is about, and the summary is better shown whole.
 */
export function summarySections(text: string): SummarySection[] | null {
  const sections: SummarySection[] = [];
  const current = () => {
    if (!sections.length) sections.push({ title: '', tone: 'other', items: [] });
    return sections[sections.length - 1];
  };
  const addItem = (item: string) => {
    if (item && !saysNothing.test(item)) current().items.push(item);
  };
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (!line || ruleLine.test(line.replace(/\s/g, ''))) continue;
    if (!listItem.test(line)) {
      const h = heading.exec(line);
      const b = h ? null : boldLabel.exec(line);
      if (h || b) {
        const title = (h ? h[1] : b![1]).trim().replace(/\*\*/g, '').replace(/:\s*$/u, '').trim();
        const after = b ? b[2].replace(/^[-–—]\s*/u, '').trim() : '';
        const tone = sectionTone(title);
        if (/^сводка/iu.test(title)) { addItem(after); continue; }
        if (h || tone !== 'other' || !after) {
          sections.push({ title, tone, items: [] });
          addItem(after);
          continue;
        }
      }
      const last = sections.at(-1);
      if (continuation.test(line) && last?.items.length) {
        last.items[last.items.length - 1] += ' ' + line;
        continue;
      }
      addItem(line);
      continue;
    }
    addItem(line.replace(listItem, '').trim());
  }
  const kept = sections.filter((s) => s.items.length);
  return kept.some((s) => s.tone !== 'other') ? kept : null;
}

/** The item without its numbered references to letters, as the instruction quotes it. */
export const withoutRefs = (item: string) => item.replace(/\s*\[\d{1,2}\]/g, '').trim();

const months = 'января|февраля|марта|апреля|мая|июня|июля|августа|сентября|октября|ноября|декабря';
const termPatterns = [
  /«([^«»]{3,60})»|"([^"]{3,60})"/gu,
  /п\.\s?\d+(?:\.\d+)*/gu,
  new RegExp('\\d{1,2}\\s+(?:' + months + ')(?:\\s+\\d{4})?', 'giu'),
  /\b\d{1,2}\.\d{1,2}(?:\.\d{2,4})?\b/gu,
  /\d[\d .,/]*\d/gu,
];

/** What to look for in the letters an item points to: quoted words, clauses, dates and figures. */
export function highlightTerms(item: string): string[] {
  const text = withoutRefs(item).replace(/\*\*/g, '');
  const terms: string[] = [];
  for (const pattern of termPatterns) {
    for (const m of text.matchAll(pattern)) {
      const term = (m[1] ?? m[2] ?? m[0]).replace(/[«»"]/g, '').trim();
      // A figure inside a found clause or date stays a term of its own: the letter may
      // write the clause or the date another way ("пункт 3.4", "14.03").
      if (term.length >= 2 && !terms.includes(term)) terms.push(term);
    }
  }
  return terms;
}

/** A value as written and, when it differs, its figures alone (the part before a "·"). */
export function valueVariants(value: string): string[] {
  const figures = value.split('·')[0].replace(/[^\d\s.,:/·-]/g, '').replace(/\s+/g, ' ').trim();
  return figures.length >= 3 && figures !== value ? [value, figures] : [value];
}

/** The side panel's width: dragged within its bounds, toggled between narrow and wide. */
export const sideWidth = { min: 280, max: 760, narrow: 340, wide: 600, wideFrom: 520 } as const;
export const clampSide = (px: number) => Math.round(Math.min(sideWidth.max, Math.max(sideWidth.min, px)));
export const toggledSide = (px: number) => (px >= sideWidth.wideFrom ? sideWidth.narrow : sideWidth.wide);
