// Plain letter text as blocks for TextBody, the split of a reply into its fresh part and
// the quoted history, and the choice between the text and the HTML view of a letter.
// Drawing the blocks is TextBody.svelte's.

import { phrasePattern } from './letterLook';

export type Piece = { type: 'text' | 'link' | 'b' | 'i' | 'code' | 'mark' | 'ref'; value: string };
export type Block = { kind: 'p' | 'list' | 'quote' | 'h' | 'sign'; lines: string[] };

export function normaliseText(text: string, markdown: boolean): string {
  let t = text;
  if (markdown) t = t.replace(/<br\s*\/?>/gi, '\n').replace(/<\/?p[^>]*>/gi, '\n');
  return t.replace(/\r\n/g, '\n').replace(/[\u00a0\u200b\u200c\u200d\ufeff\u2007\u202f]/g, ' ')
    .replace(/[ \t]+\n/g, '\n').replace(/\n{3,}/g, '\n\n');
}

export function textBlocks(text: string, markdown = false): Block[] {
  const blocks: Block[] = [];
  let signing = false;
  for (const paragraph of normaliseText(text, markdown).split(/\n\s*\n/)) {
    const lines = paragraph.split('\n').filter((l) => l.trim() !== '');
    if (!lines.length) continue;
    if (/^--\s?$/.test(lines[0].trim())) signing = true;
    let current: Block | null = null;
    for (const line of lines) {
      let kind: Block['kind'] = 'p';
      let value = line;
      const list = markdown ? /^\s*(?:[-•–*]|\d+[.)])\s+(.*)$/ : /^\s*(?:[-•–]|\d+[.)])\s+(.*)$/;
      let m: RegExpExecArray | null;
      if (signing) kind = 'sign';
      else if ((m = /^\s*>\s?(.*)$/.exec(line))) { kind = 'quote'; value = m[1]; }
      else if (markdown && (m = /^\s*#{1,6}\s+(.*)$/.exec(line))) { kind = 'h'; value = m[1]; }
      else if ((m = list.exec(line))) { kind = 'list'; value = m[1]; }
      if (current && current.kind === kind && kind !== 'h') current.lines.push(value);
      else { current = { kind, lines: [value] }; blocks.push(current); }
    }
  }
  return blocks;
}

const webAddress = /https?:\/\/[^\s<>"«»]*[^\s<>"«».,;:!?)]/g;

function marked(text: string, phrases: string[]): Piece[] {
  const usable = phrases.map((p) => p.trim()).filter((p) => p.length >= 2);
  if (!usable.length || !text) return text ? [{ type: 'text', value: text }] : [];
  const re = new RegExp(usable.map((p) => phrasePattern(p).source).join('|'), 'gi');
  const out: Piece[] = [];
  let at = 0;
  for (const m of text.matchAll(re)) {
    if (!m[0]) continue;
    if (m.index! > at) out.push({ type: 'text', value: text.slice(at, m.index) });
    out.push({ type: 'mark', value: m[0] });
    at = m.index! + m[0].length;
  }
  if (at < text.length) out.push({ type: 'text', value: text.slice(at) });
  return out;
}

function markdownPieces(text: string, phrases: string[], refs: boolean): Piece[] {
  const out: Piece[] = [];
  for (const part of text.split(/(\*\*[^*]+\*\*|`[^`]+`|\*[^*\s][^*]*\*)/g)) {
    if (!part) continue;
    if (part.startsWith('**') && part.endsWith('**') && part.length > 4) out.push({ type: 'b', value: part.slice(2, -2) });
    else if (part.startsWith('`') && part.endsWith('`') && part.length > 2) out.push({ type: 'code', value: part.slice(1, -1) });
    else if (part.startsWith('*') && part.endsWith('*') && part.length > 2 && !part.startsWith('**')) out.push({ type: 'i', value: part.slice(1, -1) });
    else if (refs) {
      for (const bit of part.split(/(\[\d{1,2}\])/g)) {
        const m = /^\[(\d{1,2})\]$/.exec(bit);
        if (m) out.push({ type: 'ref', value: m[1] });
        else out.push(...marked(bit, phrases));
      }
    } else out.push(...marked(part, phrases));
  }
  return out;
}

export function linePieces(line: string, opts: { markdown?: boolean; highlight?: string[]; refs?: boolean } = {}): Piece[] {
  const out: Piece[] = [];
  let at = 0;
  const rest = (t: string) => (opts.markdown ? markdownPieces(t, opts.highlight ?? [], opts.refs ?? false) : marked(t, opts.highlight ?? []));
  for (const m of line.matchAll(webAddress)) {
    out.push(...rest(line.slice(at, m.index)));
    out.push({ type: 'link', value: m[0] });
    at = m.index! + m[0].length;
  }
  out.push(...rest(line.slice(at)));
  return out;
}

const inlineHeader = /(\d{1,2}\.\d{1,2}\.\d{2,4},?\s*(?:в\s*)?\d{1,2}:\d{2}(?::\d{2})?,?\s*.{0,80}?<[^<>\s]+@[^<>\s]+>\s*:)/;
const headLine = /^\s*(sent|date|to|cc|subject|отправлено|дата|кому|копия|тема)\s*:/i;
const fromLine = /^\s*(from|от|отправитель)\s*:\s*\S/i;
const fromNext = /^\s*(sent|date|to|subject|отправлено|дата|кому|тема)\s*:/i;
const openers: RegExp[] = [
  /^\s*-{2,}\s*(original message|исходное сообщение|пересылаемое сообщение|forwarded message|переадресованное сообщение)/i,
  /^\s*on\b.*wrote:\s*$/i,
  /^.{3,200}\s(пишет|написал(\(а\))?|написала|wrote)\s*:\s*$/i,
  /^\s*\d{1,2}\.\d{1,2}\.\d{2,4},?\s*(в\s*)?\d{1,2}:\d{2}.{0,160}:\s*$/i,
  /^\s*(пн|вт|ср|чт|пт|сб|вс|mon|tue|wed|thu|fri|sat|sun)[a-zа-я]*\.?,?\s+\d{1,2}\s+[a-zа-яё]+\.?\s+\d{4}.{0,120}:\s*$/i,
];

export interface QuotedSplit { fresh: string; history: { head: string; text: string }[] }

export function splitQuoted(text: string): QuotedSplit {
  const lines = text.replace(/\r\n/g, '\n').replace(inlineHeader, '\n$1\n').split('\n');
  const opens: number[] = [];
  let inQuote = false;
  lines.forEach((line, i) => {
    const quoted = /^\s*>/.test(line);
    let opening = openers.some((re) => re.test(line));
    // A "from" line right under a dashed opener is that entry's head, not an entry of its own.
    if (!opening && fromLine.test(line) && opens.at(-1) !== i - 1) opening = lines.slice(i + 1, i + 5).some((l) => fromNext.test(l));
    if (!opening && quoted && !inQuote && opens.length === 0) opening = true;
    inQuote = quoted;
    if (opening) opens.push(i);
  });
  if (!opens.length) return { fresh: text.replace(/\r\n/g, '\n').trim(), history: [] };
  const history: QuotedSplit['history'] = [];
  opens.forEach((start, k) => {
    const end = k + 1 < opens.length ? opens[k + 1] : lines.length;
    const head = [lines[start]];
    let i = start + 1;
    while (i < end && i <= start + 5 && (headLine.test(lines[i]) || (i === start + 1 && fromLine.test(lines[i])))) head.push(lines[i++]);
    const quotedStart = /^\s*>/.test(lines[start]) && !openers.some((re) => re.test(lines[start]));
    const headText = quotedStart ? '' : head.map((l) => l.trim()).filter(Boolean).join(' · ').replace(/^[-\s]+|[-\s]+$/g, '');
    const body = (quotedStart ? lines.slice(start, end) : lines.slice(i, end)).map((l) => l.replace(/^(\s*)>\s?/, '$1')).join('\n').trim();
    if (headText || body) history.push({ head: headText, text: body });
  });
  return { fresh: lines.slice(0, opens[0]).join('\n').trim(), history };
}

const replySubject = /^\s*(re|fw|fwd|ответ|отв|пересл)(\[\d+\])?\s*:/i;
const quotingMarks = /MsoNormal|WordSection1|divRplyFwdMsg|gmail_quote|yandex_quote|moz-cite-prefix|OutlookMessageHeader/;

export function preferTextView(subject: string, html: string | null | undefined, text: string | null | undefined): boolean {
  if (!html) return true;
  if (replySubject.test(subject ?? '')) return true;
  if (quotingMarks.test(html)) return true;
  return splitQuoted(text ?? '').history.length > 0;
}
