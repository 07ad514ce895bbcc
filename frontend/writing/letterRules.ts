// The rules of a letter being written, apart from any view: the "Re:"/"Fwd:" subjects,
// the quote and forward headers, who a reply goes to, the signature block inside the
// plain text, the letter's HTML made from that text, and the attachment size limit.
// The composer and the writer both use these; the model-related rules live in modelText.ts.

import { parseRecipients, formatRecipients } from '../planner/addresses';
import { sanitiseLetter } from '../mail/letterSanitize';
import { escapeHtml } from '../mail/markdown';

/** The letter answered or forwarded, as the `message` command gives it. */
export interface SourceLetter {
  id: number;
  accountId?: string;
  messageId?: string | null;
  references?: string[];
  fromName: string;
  fromAddr: string;
  to: string | string[];
  cc: string | string[];
  date: number;
  subject: string;
  bodyText: string | null;
  attachments?: { name: string; mime?: string; size: number }[];
}

/** The outgoing fields the commands take as `out`. */
export interface OutFields {
  to: string;
  cc: string;
  subject: string;
  body: string;
  html: string | null;
  inReplyTo: string | null;
  references: string[];
}

export type WritingMode = 'new' | 'reply' | 'reply_all' | 'forward';

export interface AttachedFile {
  name: string;
  mime: string;
  data: string;
  size: number;
}

export const modeTitles: Record<WritingMode, string> = {
  new: 'Новое письмо', reply: 'Ответ', reply_all: 'Ответ всем', forward: 'Пересылка',
};

const weekdays = ['воскресенье', 'понедельник', 'вторник', 'среда', 'четверг', 'пятница', 'суббота'];
const monthsGenitive = ['января', 'февраля', 'марта', 'апреля', 'мая', 'июня', 'июля', 'августа', 'сентября', 'октября',
  'ноября', 'декабря'];
const pad = (n: number) => String(n).padStart(2, '0');

/** "четверг, 5 марта 2026, 10:00" in local time. */
export function longDate(unixSeconds: number): string {
  const d = new Date(unixSeconds * 1000);
  return weekdays[d.getDay()] + ', ' + d.getDate() + ' ' + monthsGenitive[d.getMonth()] + ' ' + d.getFullYear() + ', '
    + pad(d.getHours()) + ':' + pad(d.getMinutes());
}

/** "пятница, 14 марта": the form a due date takes in a sentence. */
export function dueDateText(unixSeconds: number): string {
  const d = new Date(unixSeconds * 1000);
  return weekdays[d.getDay()] + ', ' + d.getDate() + ' ' + monthsGenitive[d.getMonth()];
}

export function replySubject(subject: string): string {
  return /^\s*re:/i.test(subject) ? subject : 'Re: ' + subject;
}

export function forwardSubject(subject: string): string {
  return /^\s*fwd:/i.test(subject) ? subject : 'Fwd: ' + subject;
}

export const forwardSeparator = '---------- Пересылаемое сообщение ----------';
export const signatureSeparator = '\n\n-- \n';

/** A recipient list as one text, whether the letter gave it as a list or a text. */
export const listText = (v: string | string[] | null | undefined) => (Array.isArray(v) ? v.join(', ') : v ?? '');

export function replyHeader(source: SourceLetter): string {
  return longDate(source.date) + ', ' + (source.fromName || source.fromAddr) + ' пишет:';
}

/** The source's trimmed text, every line marked as quoted. */
export function quotedLines(text: string | null): string {
  return (text ?? '').trim().split('\n').map((l) => '> ' + l).join('\n');
}

function forwardBlock(source: SourceLetter): string {
  return forwardSeparator + '\nОт: ' + source.fromName + ' <' + source.fromAddr + '>\nДата: ' + longDate(source.date)
    + '\nТема: ' + source.subject + '\nКому: ' + listText(source.to) + '\n\n' + (source.bodyText ?? '');
}

/** Addresses of a recipient list, split at "," or ";", as the list gave them. */
function entries(v: string | string[]): string[] {
  return listText(v).split(/[,;]/).map((s) => s.trim()).filter(Boolean);
}

/** A Message-ID as headers carry it: the store keeps ids without their angle brackets. */
export const headerId = (id: string) => (id.startsWith('<') ? id : '<' + id + '>');

/** In-Reply-To and References of a reply to `source`. */
export function threading(source: { messageId?: string | null; references?: string[] }): { inReplyTo: string | null; references: string[] } {
  const own = source.messageId ? [headerId(source.messageId)] : [];
  return { inReplyTo: own[0] ?? null, references: [...(source.references ?? []).map(headerId), ...own] };
}

/** Who a reply goes to: a letter of our own keeps its recipients; otherwise the sender (and, to all, the others). */
export function replyRecipients(mode: WritingMode, source: SourceLetter, ownAddress: string): { to: string; cc: string } {
  const own = ownAddress.toLowerCase();
  const sender = source.fromName ? formatRecipients([{ name: source.fromName, email: source.fromAddr }]) : source.fromAddr;
  if (own && source.fromAddr.toLowerCase() === own) return { to: listText(source.to), cc: '' };
  if (mode !== 'reply_all') return { to: sender, cc: '' };
  const notOwn = (e: string) => !own || !e.toLowerCase().includes(own);
  return { to: [sender, ...entries(source.to)].filter(notOwn).join(', '), cc: entries(source.cc).filter(notOwn).join(', ') };
}

/** The fields a composer opens with for this mode and source. */
export function initialFields(mode: WritingMode, source: SourceLetter | null, prefill: string, ownAddress: string): OutFields {
  const empty: OutFields = { to: '', cc: '', subject: '', body: prefill, html: null, inReplyTo: null, references: [] };
  if (mode === 'new' || !source) return empty;
  if (mode === 'forward') return { ...empty, subject: forwardSubject(source.subject), body: prefill + '\n\n' + forwardBlock(source) };
  const { to, cc } = replyRecipients(mode, source, ownAddress);
  return {
    to, cc, subject: replySubject(source.subject), html: null,
    body: prefill + '\n\n' + replyHeader(source) + '\n' + quotedLines(source.bodyText),
    ...threading(source),
  };
}

/** Where the quote of a reply (a line ending " пишет:" after a blank line) or a forward begins; -1 when none. */
export function quoteStart(body: string, within = Infinity): number {
  const reply = /\n\n[^\n]* пишет:(\n|$)/.exec(body);
  const forward = body.indexOf(forwardSeparator);
  const at = [reply && reply.index <= within ? reply.index : -1, forward >= 0 && forward <= within ? forward : -1]
    .filter((n) => n >= 0);
  return at.length ? Math.min(...at) : -1;
}

/**
 * Puts `next` in place of the signature block of `previous` ("\n\n-- \n" and its text).
 * Without an old block the new one goes before the quote (found within 200 characters of a
 * blank line) or at the end. Answers the body and where the change happened and by how much.
 */
export function replaceSignature(body: string, previous: string, next: string): { body: string; at: number; delta: number } {
  const block = (t: string) => (t ? signatureSeparator + t : '');
  const old = previous ? body.indexOf(block(previous)) : -1;
  if (old >= 0) {
    const out = body.slice(0, old) + block(next) + body.slice(old + block(previous).length);
    return { body: out, at: old, delta: block(next).length - block(previous).length };
  }
  if (!next) return { body, at: body.length, delta: 0 };
  const reply = /\n\n[^\n]{0,200} пишет:(\n|$)/.exec(body);
  const forward = body.indexOf(forwardSeparator);
  const before = [reply ? reply.index : -1, forward >= 0 ? Math.max(0, forward - 2) : -1].filter((n) => n >= 0);
  const at = before.length ? Math.min(...before) : body.length;
  return { body: body.slice(0, at) + block(next) + body.slice(at), at, delta: block(next).length };
}

/** The body with its signature block taken out; the quote stays. */
export function withoutSignature(body: string, signature: string): string {
  return signature ? replaceSignature(body, signature, '').body : body;
}

/** The text the user wrote: before the quote and before the signature block. */
export function ownText(body: string, signature: string): string {
  let text = body;
  const q = quoteStart(text);
  if (q >= 0) text = text.slice(0, q);
  if (signature) {
    const s = text.indexOf(signatureSeparator + signature);
    if (s >= 0) text = text.slice(0, s);
  }
  return text;
}

/** Formatting worth an HTML part: a picture, a table, a styled span, an emphasis or a link. */
export function isRichHtml(html: string): boolean {
  return /<(img|table|span|strong|em|u|s|a)[\s>/]/i.test(html) || /\sstyle\s*=/i.test(html);
}

// Text and attribute values take the same escaping.
export const escapeAttr = escapeHtml;

const quoteStyle = 'margin:0 0 0 6px;padding-left:10px;border-left:3px solid #d0d0d8;color:#555';

/** Paragraphs at blank lines, lines joined with line breaks; a paragraph of quoted lines becomes a quotation. */
export function textToHtml(text: string): string {
  return text.split(/\n{2,}/).filter((p) => p !== '').map((p) => {
    const lines = p.split('\n');
    if (lines.every((l) => l.startsWith('>'))) {
      return '<blockquote style="' + quoteStyle + '">' + lines.map((l) => escapeHtml(l.replace(/^> ?/, ''))).join('<br>') + '</blockquote>';
    }
    return '<p>' + lines.map(escapeHtml).join('<br>') + '</p>';
  }).join('');
}

export const separatorParagraph = '<p style="color:#6b6b7b;margin:18px 0 4px">-- </p>';

/** The letter's HTML from its text with the signature's HTML in place of its text; null without the block. */
export function letterHtmlWithSignature(body: string, signatureText: string, signatureHtml: string): string | null {
  if (!signatureText) return null;
  const block = signatureSeparator + signatureText;
  const at = body.indexOf(block);
  if (at < 0) return null;
  const after = body.slice(at + block.length);
  return textToHtml(body.slice(0, at)) + separatorParagraph + '<div>' + signatureHtml + '</div>'
    + (after.trim() ? textToHtml(after.replace(/^\n+/, '')) : '');
}

/** More than this in attachments and a mail server may refuse the letter. */
export const attachmentLimit = 26_214_400;
export const attachmentWarning = 'Больше 25 МБ — почтовый сервер может не принять письмо';

export function attachmentsTooLarge(files: readonly { size: number }[]): boolean {
  return files.reduce((sum, f) => sum + f.size, 0) > attachmentLimit;
}

export function sizeLabel(size: number): string {
  return Math.max(1, Math.round(size / 1024)) + ' КБ';
}

/**
 * Outgoing HTML passes the same sanitiser as incoming letters: a pasted fragment could
 * carry script or remote forms the recipient's client would run or fetch.
 */
export function outgoingHtml(html: string): string {
  const box = document.createElement('div');
  box.append(sanitiseLetter(html, true).fragment);
  return box.innerHTML;
}

/** The recipients' addresses of "to" and "cc" together, lower-cased. */
export function recipientAddresses(to: string, cc: string): string[] {
  return [...parseRecipients(to), ...parseRecipients(cc)].map((r) => r.email.toLowerCase());
}

/** The letter text that goes to a chat: the own text, squeezed, and for a long letter its opening and a pointer. */
export function chatCopyText(body: string, subject: string, signature: string): string {
  const text = ownText(body, signature).replace(/\n{3,}/g, '\n\n').trim();
  if (text.length <= 700) return text;
  let cut = text.slice(0, 520);
  const end = Math.max(cut.lastIndexOf('. '), cut.lastIndexOf('.\n'), cut.lastIndexOf('\n\n'));
  if (end > 200) cut = cut.slice(0, end + 1);
  return (subject ? 'Письмо «' + subject + '»:\n' : '') + cut.trim() + '…\n\nПодробности — в письме.';
}

/** The quote header the writer puts under its letter. */
export function writerQuoteHeader(mode: WritingMode, source: SourceLetter): string {
  return mode === 'forward'
    ? forwardSeparator + '\nОт: ' + source.fromName + ' <' + source.fromAddr + '>, ' + longDate(source.date) + '\nТема: ' + source.subject
    : replyHeader(source);
}

/**
 * The writer's letter: its own text and HTML, then the signature, then the quote of the
 * source (as "> " lines in the text, as a grey header and a quotation in the HTML).
 */
export function writerLetter(own: { text: string; html: string }, signature: { text: string; html: string } | null,
  quote: { mode: WritingMode; source: SourceLetter } | null): { body: string; html: string } {
  let body = own.text;
  let html = own.html;
  if (signature && (signature.text || signature.html)) {
    body += signatureSeparator + signature.text;
    html += separatorParagraph + '<div>' + (signature.html || textToHtml(signature.text)) + '</div>';
  }
  if (quote) {
    const header = writerQuoteHeader(quote.mode, quote.source);
    const text = (quote.source.bodyText ?? '').trim();
    body += '\n\n' + header + '\n' + quotedLines(text);
    html += '<p style="color:#6b6b7b">' + escapeHtml(header).replace(/\n/g, '<br>') + '</p>'
      + '<blockquote style="margin:0;padding-left:10px;border-left:2px solid #c9c9d1;color:#555">'
      + text.split(/\n{2,}/).map((p) => '<p>' + escapeHtml(p).replace(/\n/g, '<br>') + '</p>').join('') + '</blockquote>';
  }
  return { body, html };
}
