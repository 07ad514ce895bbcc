// How a meeting found in a letter reads on its card: the heading with the user's answer,
// the time line, and which other meetings of the same time are worth naming.

export interface InvitationEvent {
  uid: string; summary: string; start: number; end: number; allDay: boolean; status: string; method: string;
  location: string; url: string; organizer: string; organizerName: string; attendees: unknown[];
}
export interface Invitation { event: InvitationEvent; response: string; accountId: string }

const answers: Record<string, string> = { accepted: ' · Вы пойдёте', tentative: ' · Под вопросом', declined: ' · Вы отказались' };

export function invitationHeading(i: Invitation): string {
  if (i.event.status === 'cancelled') return 'Встреча отменена';
  return (i.event.method === 'REQUEST' ? 'Приглашение' : 'Событие') + (answers[i.response] ?? '');
}

/** "HH:MM" of a moment in Unix seconds, in the computer's own zone. */
export const clockTime = (s: number) => new Date(s * 1000).toLocaleTimeString('ru-RU', { hour: '2-digit', minute: '2-digit' });

export function invitationTime(e: Pick<InvitationEvent, 'start' | 'end' | 'allDay'>): string {
  const day = new Date(e.start * 1000).toLocaleDateString('ru-RU', { weekday: 'long', day: 'numeric', month: 'long' });
  const head = day.charAt(0).toUpperCase() + day.slice(1);
  if (!e.allDay) return `${head} · ${clockTime(e.start)}–${clockTime(e.end)}`;
  const days = Math.round((e.end - e.start) / 86_400);
  return head + (days > 1 ? ` · ${days} дн.` : ' · весь день');
}

/** Meetings of the same time other than this one that the user still goes to. */
export function overlapsOf(self: Invitation, found: Invitation[]): Invitation[] {
  return found.filter((o) => o.event.uid !== self.event.uid && o.event.status !== 'cancelled' && o.response !== 'declined');
}
