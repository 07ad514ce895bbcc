// Words and choices that the calendar and address-book settings share about a mailbox's
// link: whether the mailbox is a work one, the address a connect form sends, the moment of
// the last sync. Pure functions; each section's own words stay in its file.

import { dayAndTime } from '../planner/russianDates';

/** A mailbox belongs to an organisation's space when its chat account names one other than "personal". */
export const isWorkMailbox = (chatOrg: string | undefined | null) => !!chatOrg && chatOrg !== 'personal';

/** The address is the user's only when they said it is another server; else the back end finds it. */
export const connectUrl = (otherServer: boolean, url: string): string | null => (otherServer ? url.trim() || null : null);

/** "5 мар, 14:05"; a link never synchronised says so. */
export const syncMoment = (unixSeconds: number): string => (unixSeconds > 0 ? dayAndTime(new Date(unixSeconds * 1000)) : 'ещё не было');
