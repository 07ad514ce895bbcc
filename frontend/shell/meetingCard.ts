// How a meeting reminder reads on its card: the card made from the back end's
// "meeting-reminder" payload, the time text against the card clock, and when the
// meeting counts as about to start. Pure functions; the clock is the caller's.

import { clockTime } from '../mail/invitation';
import { plural } from '../planner/russianDates';

export interface MeetingCard {
  kind: 'meeting';
  key: string;
  uid: string;
  accountId: string;
  summary: string;
  start: number;
  end: number;
  url: string;
  location: string;
  attendees: string;
  organizer: string;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The card of a "meeting-reminder" payload; null when it names no meeting. */
export function meetingCard(payload: unknown): MeetingCard | null {
  const p = (payload ?? {}) as Record<string, unknown>;
  if (typeof p.uid !== 'string' || !p.uid || typeof p.start !== 'number' || typeof p.end !== 'number') return null;
  const count = typeof p.attendees === 'number' ? p.attendees : 0;
  return {
    kind: 'meeting', key: 'meeting-' + p.uid, uid: p.uid, accountId: text(p.accountId), summary: text(p.summary),
    start: p.start, end: p.end, url: text(p.url), location: text(p.location),
    attendees: count > 0 ? `${count} ${plural(count, ['участник', 'участника', 'участников'])}` : '',
    organizer: text(p.organizer),
  };
}

/** "через 2 мин" more than a minute ahead, "начинается сейчас" within a minute of the start, else "идёт 5 мин". */
export function meetingTimeText(start: number, now: number): string {
  const ahead = start - now;
  if (ahead > 60) return `через ${Math.ceil(ahead / 60)} мин`;
  if (ahead >= -60) return 'начинается сейчас';
  return `идёт ${Math.floor(-ahead / 60)} мин`;
}

/** Starts within two minutes (or has started). */
export const meetingSoon = (start: number, now: number): boolean => start - now <= 120;

export const meetingHours = (card: Pick<MeetingCard, 'start' | 'end'>): string =>
  `${clockTime(card.start)}–${clockTime(card.end)}`;
