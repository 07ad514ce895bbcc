// Confirming an accepted agreement to the other side: who that is, the short letter or
// chat text, and sending it in the channel the agreement came from. The views decide when
// to offer it. A recipient found by a name lookup is only a guess, so the letter asks
// before it goes there.

import { dueDateText, replySubject, threading, signatureSeparator, isRichHtml, letterHtmlWithSignature, type OutFields } from './letterRules';

export type Call = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface Commitment {
  title: string;
  due?: number | null;
  who: string;
  quote?: string;
  messageId?: number | null;
  kind: string;
}

const translit: Record<string, string> = {
  а: 'a', б: 'b', в: 'v', г: 'g', д: 'd', е: 'e', ё: 'e', ж: 'zh', з: 'z', и: 'i', й: 'y', к: 'k', л: 'l', м: 'm', н: 'n',
  о: 'o', п: 'p', р: 'r', с: 's', т: 't', у: 'u', ф: 'f', х: 'kh', ц: 'ts', ч: 'ch', ш: 'sh', щ: 'sch', ы: 'y', э: 'e',
  ю: 'yu', я: 'ya', ь: '', ъ: '',
};
export const transliterate = (word: string) => [...word].map((c) => translit[c] ?? c).join('');

/** The first word of a name of two or three capitalised words; empty otherwise. */
export function greetingName(who: string): string {
  const words = who.replace(/<[^>]*>/g, '').trim().split(/\s+/).filter(Boolean);
  if (words.length < 2 || words.length > 3) return '';
  return words.every((w) => /^[A-ZА-ЯЁ][a-zа-яё-]+$/u.test(w)) ? words[0] : '';
}

export interface Resolved {
  /** "Имя <адрес>", a bare address, or empty. */
  to: string;
  /** True when the address was written in `who`; a name lookup is a guess. */
  given: boolean;
}

const bareAddress = /[^\s<>,;"]+@[^\s<>,;"]+\.[^\s<>,;".]+/;

/** Who the follow-up goes to: an address written in `who`, else a lookup of the name. */
export async function resolveAddress(call: Call, whoText: string): Promise<Resolved> {
  const who = whoText.replace(/,\s*$/, '').trim();
  if (!who) return { to: '', given: false };
  const bare = bareAddress.exec(who);
  if (bare) return { to: who.includes('<') ? who : bare[0], given: true };
  const words = who.replace(/\([^)]*\)/g, ' ').replace(/[«»"]/g, ' ').toLowerCase().split(/\s+/).filter((w) => [...w].length >= 3);
  if (!words.length) return { to: '', given: false };
  try {
    const known = await call('email_for_name', { name: who });
    if (typeof known === 'string' && known.includes('@')) return { to: who + ' <' + known + '>', given: false };
  } catch { /* not found */ }
  interface Candidate { email: string; name?: string; sent?: number }
  const candidates = new Map<string, Candidate>();
  for (const w of words) {
    try {
      for (const c of ((await call('search_contacts', { query: w, limit: 10, accounts: null, only: false })) as Candidate[]) ?? []) {
        if (c?.email && !candidates.has(c.email.toLowerCase())) candidates.set(c.email.toLowerCase(), c);
      }
    } catch { /* not found */ }
  }
  const threshold = words.length >= 2 ? words.length + 1 : 2;
  let best: { c: Candidate; score: number } | null = null;
  for (const c of candidates.values()) {
    const name = (c.name ?? '').toLowerCase();
    const nameWords = name.split(/\s+/);
    const local = c.email.toLowerCase().split('@')[0];
    let score = 0;
    for (const w of words) {
      if (nameWords.includes(w)) score += 2;
      else if (name.includes(w) || ([...w].length >= 4 && local.includes(transliterate(w).slice(0, 5)))) score += 1;
    }
    if (score < threshold) continue;
    if (!best || score > best.score || (score === best.score && (c.sent ?? 0) > (best.c.sent ?? 0))) best = { c, score };
  }
  if (!best) return { to: '', given: false };
  return { to: best.c.name ? best.c.name + ' <' + best.c.email + '>' : best.c.email, given: false };
}

interface SourceMessage { id?: number; accountId?: string; fromName?: string; fromAddr?: string; to?: string; cc?: string; subject?: string; messageId?: string | null; references?: string[] }

export interface FollowUpLetter {
  out: OutFields;
  source: SourceMessage | null;
  found: boolean;
  /** The recipient came from the source letter or was written in `who`: no need to ask. */
  sure: boolean;
}

const addressesOf = (text: string | undefined) => (text ?? '').split(/[,;]/).map((s) => s.trim()).filter(Boolean);
const emailOf = (entry: string) => (/<([^>]+)>/.exec(entry)?.[1] ?? entry).trim().toLowerCase();

export async function followUpLetter(call: Call, c: Commitment, ownAddresses: readonly string[]): Promise<FollowUpLetter> {
  const resolved = await resolveAddress(call, c.who);
  let to = resolved.to;
  let sure = resolved.given;
  let cc = '';
  let source: SourceMessage | null = null;
  if (c.messageId) {
    try { source = (await call('message', { id: c.messageId, peek: true })) as SourceMessage; } catch { source = null; }
  }
  if (source) {
    const own = new Set(ownAddresses.map((a) => a.toLowerCase()));
    const seen = new Set<string>();
    const people: string[] = [];
    const sender = source.fromAddr ? (source.fromName ? source.fromName + ' <' + source.fromAddr + '>' : source.fromAddr) : '';
    for (const entry of [sender, ...addressesOf(source.to), ...addressesOf(source.cc)].filter(Boolean)) {
      const email = emailOf(entry);
      if (own.has(email) || seen.has(email)) continue;
      seen.add(email);
      people.push(entry);
    }
    if (!to && people.length) { to = people[0]; sure = true; }
    cc = people.filter((p) => emailOf(p) !== emailOf(to)).join(', ');
  }
  const name = greetingName(c.who);
  const greeting = name ? name + ', добрый день!' : 'Добрый день!';
  const quote = c.quote ? '\nИз переписки: «' + c.quote + '»\n' : '';
  const due = c.due ? dueDateText(c.due) : '';
  const body = c.kind === 'waiting'
    ? greeting + '\n\nФиксирую договорённость: ' + c.title + (due ? ' — срок ' + due : '') + '.\n' + quote
      + '\nПодтвердите, пожалуйста, что всё в силе, или напишите, если сроки меняются.'
    : greeting + '\n\nБеру в работу: ' + c.title + (due ? ' — сделаю к ' + due : '') + '.\n' + quote;
  const subject = source ? replySubject(source.subject ?? '') : c.title + (due ? ' — срок: ' + due : '');
  return {
    out: {
      to, cc, subject, body, html: null,
      ...(source ? threading(source) : { inReplyTo: null, references: [] }),
    },
    source, found: to !== '', sure,
  };
}

/**
 * A reminder letter for the user to finish and send himself: a reply to everyone on the
 * source letter when there is one. `missing` names the person whose address no lookup
 * found, so that the user is told to fill in «Кому».
 */
export async function reminderLetter(call: Call, c: Commitment, ownAddresses: readonly string[]):
  Promise<{ mode: 'reply_all' | 'new'; source: SourceMessage | null; out: OutFields; missing: string }> {
  const letter = await followUpLetter(call, c, ownAddresses);
  const who = c.who.trim();
  return { mode: letter.source ? 'reply_all' : 'new', source: letter.source, out: letter.out, missing: !letter.found && who ? who : '' };
}

export function followUpText(c: Commitment): string {
  const name = greetingName(c.who);
  const lead = name ? name + ', ' : '';
  const due = c.due ? dueDateText(c.due) : '';
  return c.kind === 'waiting'
    ? lead + 'фиксирую: ' + c.title + (due ? ' — срок ' + due : '') + '. Подтвердите, пожалуйста, что в силе, или напишите, если сроки меняются.'
    : lead + 'беру в работу: ' + c.title + (due ? ' — сделаю к ' + due : '') + '.';
}

interface Mailbox { id: string; provider: string; email: string }
interface Signature { text: string; html: string; isDefault: boolean }

/**
 * Sends the follow-up letter. A recipient that a name lookup found is shown to `confirm`
 * first: a fuzzy match on a name can pick a namesake, and the letter quotes the conversation.
 */
export async function sendFollowUpLetter(call: Call, accountId: string | null, c: Commitment, override = '',
  confirm: (to: string) => Promise<boolean> = async () => false): Promise<{ sent: boolean; to: string; out: OutFields }> {
  const accounts = ((await call('accounts', {})) as Mailbox[]) ?? [];
  const letter = await followUpLetter(call, c, accounts.map((a) => a.email));
  const out = letter.out;
  let sure = letter.sure;
  if (override) {
    out.to = override.includes('<') || !c.who ? override : c.who.replace(/<[^>]*>/g, '').trim() + ' <' + override + '>';
    sure = true;
  }
  if (!out.to) return { sent: false, to: '', out };
  if (!sure && !(await confirm(out.to))) return { sent: false, to: out.to, out };
  try {
    const signature = (((await call('signatures', {})) as Signature[]) ?? []).find((s) => s.isDefault);
    if (signature?.text) {
      out.body += signatureSeparator + signature.text;
      if (isRichHtml(signature.html)) out.html = letterHtmlWithSignature(out.body, signature.text, signature.html);
    }
  } catch { /* no signature then */ }
  const from = accountId ?? (accounts.find((a) => a.provider !== 'demo') ?? accounts[0])?.id;
  await call('send_message', { accountId: from, out: { ...out, attachments: [], forwardOf: null, fromAddr: null } });
  return { sent: true, to: out.to, out };
}

export type FollowUpChannel = 'mail' | 'telegram' | 'chat';

/**
 * Confirms a commitment in the channel it came from. A chat's reference is "<mailbox>|<room>",
 * or a room of the given mailbox. Telegram is not in this build, so that channel answers
 * "not sent" and the view offers a letter instead.
 */
export async function sendFollowUp(call: Call, channel: FollowUpChannel, accountId: string | null, c: Commitment,
  confirm?: (to: string) => Promise<boolean>, reference = ''): Promise<{ sent: boolean; to: string }> {
  if (channel === 'mail') {
    const { sent, to } = await sendFollowUpLetter(call, accountId, c, '', confirm);
    return { sent, to };
  }
  if (channel === 'telegram') return { sent: false, to: '' };
  const bar = reference.indexOf('|');
  const mailbox = bar >= 0 ? reference.slice(0, bar) : accountId;
  const roomId = bar >= 0 ? reference.slice(bar + 1) : reference;
  if (!mailbox || !roomId) return { sent: false, to: '' };
  await call('chat_send', { accountId: mailbox, roomId, text: followUpText(c), replyTo: null, mentions: [] });
  return { sent: true, to: 'чат «Ворны»' };
}
