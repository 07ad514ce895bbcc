// The writer's side panel reads the model's summary of a conversation: sections by what
// they are about (what the user is waited for, what is asked, promised, due, paid), and
// the words of an item worth finding in the letters it points to. No calls here.

export type Tone = 'wait' | 'ask' | 'promise' | 'deadline' | 'money' | 'other';
export interface SummarySection { title: string; tone: Tone; items: string[] }
/** A fact the model found, and one found by patterns; `letters` are 1-based positions in the thread. */
export interface KeyFact { kind: string; value: string; about?: string; who?: string; quote?: string; letters?: number[] }
export interface PlainFact { kind: string; value: string; context?: string; letters?: number[] }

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
      // A figure already inside a found clause or date adds nothing to look for.
      if (term.length >= 2 && !terms.some((t) => t.includes(term))) terms.push(term);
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
