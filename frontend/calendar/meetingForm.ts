// The meeting editor's rules without the page: repetition rules, the start and end of
// the form's date and time, the form of an edited event, attendee addresses and the
// checks before saving. The editor component only wires these to inputs and commands.

import { parseRecipients } from '../planner/addresses';
import { clockKey, dateKey } from '../planner/russianDates';
import type { CalEvent } from './calendarEvents';

export type RepeatKind = '' | 'weekdays' | 'daily' | 'weekly' | 'biweekly' | 'monthly';

export const repeatKinds: { kind: RepeatKind; label: string; rule: string }[] = [
  { kind: '', label: 'Не повторять', rule: '' },
  { kind: 'weekdays', label: 'По будням', rule: 'FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR' },
  { kind: 'daily', label: 'Каждый день', rule: 'FREQ=DAILY' },
  { kind: 'weekly', label: 'Каждую неделю', rule: 'FREQ=WEEKLY' },
  { kind: 'biweekly', label: 'Раз в две недели', rule: 'FREQ=WEEKLY;INTERVAL=2' },
  { kind: 'monthly', label: 'Каждый месяц', rule: 'FREQ=MONTHLY' },
];

/** The rule for a repetition kind; the end date runs to the end of that day. */
export function ruleFor(kind: RepeatKind, until: string): string {
  const rule = repeatKinds.find((r) => r.kind === kind)?.rule ?? '';
  return rule && until ? rule + ';UNTIL=' + until.replace(/-/g, '') + 'T205959Z' : rule;
}

export function repeatOfRule(rule: string): { kind: RepeatKind; until: string } {
  const r = (rule || '').toUpperCase();
  const m = /UNTIL=(\d{4})(\d{2})(\d{2})/.exec(r);
  const until = m ? `${m[1]}-${m[2]}-${m[3]}` : '';
  let kind: RepeatKind = '';
  if (r.includes('BYDAY=MO,TU,WE,TH,FR')) kind = 'weekdays';
  else if (r.includes('FREQ=DAILY')) kind = 'daily';
  else if (r.includes('FREQ=WEEKLY')) kind = r.includes('INTERVAL=2') ? 'biweekly' : 'weekly';
  else if (r.includes('FREQ=MONTHLY')) kind = 'monthly';
  else if (r.trim()) kind = 'weekly';
  return { kind, until };
}

const atTen = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate(), 10, 0, 0, 0);

/** A given start still ahead wins; else ten o'clock of the given day; else the next half hour, or tomorrow morning when that is late. */
export function initialStart(start: Date | null, day: Date | null, now: Date): Date {
  if (start && start.getTime() > now.getTime() - 60_000) {
    const s = new Date(start);
    s.setSeconds(0, 0);
    return s;
  }
  if (day) return atTen(day);
  const s = new Date(now);
  s.setSeconds(0, 0);
  if (s.getMinutes() < 30) s.setMinutes(30);
  else s.setHours(s.getHours() + 1, 0);
  if (s.getHours() >= 21 || s.getDate() !== now.getDate()) return atTen(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1));
  return s;
}

export function durationChoices(current: number): number[] {
  return [...new Set([15, 30, 45, 60, 90, 120, current])].sort((a, b) => a - b);
}

export function durationLabel(minutes: number): string {
  if (minutes < 60) return minutes + ' мин';
  const rest = minutes % 60;
  return Math.floor(minutes / 60) + ' ч' + (rest ? ' ' + rest + ' мин' : '');
}

/** Unix seconds of the local date and time, and the end after the duration; null for an unreadable date or time. */
export function startEnd(date: string, time: string, minutes: number): [number, number] | null {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const t = /^(\d{1,2}):(\d{2})$/.exec(time);
  if (!d || !t) return null;
  const start = Math.floor(new Date(+d[1], +d[2] - 1, +d[3], +t[1], +t[2]).getTime() / 1000);
  return [start, start + minutes * 60];
}

/** The addresses to invite: lower-cased, once each, never the organizer's own. */
export function attendeeAddresses(text: string, organizer: string): string[] {
  const own = organizer.trim().toLowerCase();
  const out: string[] = [];
  for (const r of parseRecipients(text)) {
    const a = r.email.trim().toLowerCase();
    if (a.includes('@') && a !== own && !out.includes(a)) out.push(a);
  }
  return out;
}

/** The warning when the organizer's own address is among the attendees: the invitation never goes to oneself. */
export function selfNote(text: string, organizer: string): string {
  const own = organizer.trim().toLowerCase();
  return own && parseRecipients(text).some((r) => r.email.toLowerCase() === own)
    ? organizer + ' — организатор (поле «От»): приглашение ему не отправляется' : '';
}

export type PlaceKind = 'link' | 'office';

export interface MeetingForm {
  title: string; date: string; time: string; duration: number; attendees: string; place: PlaceKind; link: string;
  location: string; repeat: RepeatKind; until: string; agenda: string[]; description: string; organizer: string; send: boolean;
}

/** The form of an event the user edits; the organizer mailbox is the one whose address organizes it. */
export function formOfEvent(e: CalEvent, mailboxes: { id: string; email: string }[]): MeetingForm {
  const start = new Date(e.start * 1000);
  const org = e.organizer.trim().toLowerCase();
  const box = mailboxes.find((m) => m.email.toLowerCase() === org);
  const { kind, until } = repeatOfRule(e.rrule);
  return {
    title: e.summary, date: dateKey(start), time: clockKey(start), duration: Math.max(5, Math.round((e.end - e.start) / 60)),
    attendees: attendeeAddresses(e.attendees.join(', '), org).join(', '),
    place: e.url ? 'link' : 'office', link: e.url ?? '', location: e.url ? '' : e.location, repeat: kind, until,
    ...splitAgenda(e.description.replace(/\n*Конференция «Ворна»\.[\s\S]*$/, '')), organizer: box?.id ?? '', send: true,
  };
}

/** An agenda head ("Повестка:" and numbered lines) read off a description; always at least one item to type into. */
export function splitAgenda(text: string): { agenda: string[]; description: string } {
  const lines = text.split('\n');
  if (lines[0]?.trim() !== 'Повестка:') return { agenda: [''], description: text };
  const agenda: string[] = [];
  let i = 1;
  for (let m; i < lines.length && (m = /^\d+\. (.*)$/.exec(lines[i])); i++) agenda.push(m[1]);
  return { agenda: agenda.length ? agenda : [''], description: lines.slice(i).join('\n').trim() };
}

/** The description sent with the meeting: the numbered agenda, a blank line, then the text. */
export function joinAgenda(agenda: string[], description: string): string {
  const items = agenda.map((a) => a.trim()).filter(Boolean);
  const head = items.length ? 'Повестка:\n' + items.map((a, i) => i + 1 + '. ' + a).join('\n') : '';
  return [head, description.trim()].filter(Boolean).join('\n\n');
}

/** What is wrong with a typed meeting link: empty while it is blank or a web address with a host. */
export function linkProblem(link: string): string {
  const l = link.trim();
  return l && !/^https?:\/\/[^\s/]+\.[^\s/]+/i.test(l) ? 'Ссылка должна начинаться с https://' : '';
}

/** What saving will send, told under the send switch; `before` counts the attendees the meeting had. */
export function sendNote(editing: boolean, attendees: number, before: number, send: boolean): string {
  if (editing && !attendees && before && send) return 'Удалённым участникам уйдёт отмена приглашения.';
  if (attendees && send) return 'Участники получат обновление встречи, а удалённые — отмену приглашения.';
  if (!send) return 'Изменения сохранятся без рассылки писем участникам.';
  return 'Добавьте участников, чтобы отправить приглашения.';
}

/** The submit button's words: what saving does, or what it is doing. */
export function submitLabel(editing: boolean, sending: boolean, busy: boolean): string {
  if (busy) return editing ? 'Сохраняю…' : 'Создаю…';
  if (editing) return sending ? 'Сохранить и разослать' : 'Сохранить';
  return sending ? 'Создать и пригласить' : 'Добавить в календарь';
}

/** The first check the form fails, as the user reads it; empty when it may be saved. */
export function formProblem(f: MeetingForm): string {
  if (!f.title.trim()) return 'Как назвать встречу?';
  if (f.place === 'link' && linkProblem(f.link)) return linkProblem(f.link);
  if (f.repeat && f.until && f.until < f.date) return 'Повтор «до» — раньше первой встречи';
  return '';
}

/** A new meeting's uid: unique by the clock and carrying the organizer's domain. */
export function newUid(organizer: string, nowMs: number): string {
  return 'vorna-' + nowMs + '@' + (organizer.split('@')[1] || 'vorna');
}

const fileMost = 10_485_760;
const meetingMost = 20_971_520;

/** Sizes of every file the meeting would carry, existing and new; unknown sizes of existing files count as nothing. */
export function filesProblem(sizes: number[]): string {
  if (sizes.some((n) => n < 1 || n > fileMost)) return 'Каждый файл должен быть от 1 байта до 10 МБ';
  if (sizes.length > 10 || sizes.reduce((a, b) => a + b, 0) > meetingMost) return 'Можно приложить до 10 файлов, общим размером не более 20 МБ';
  return '';
}
