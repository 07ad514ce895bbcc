// Meeting links of the organisation's chat server open inside the application: a link
// clicked in a letter or a model answer joins the meeting's room instead of a browser tab.
// Everything else, and every failure to resolve a link, is left to the shell's open_link.

import { chatApi, setMeetLinkHandler } from '../client/commandClient';

/** A chat server's meeting address: /meet/ and an id of six or more letters, digits, "_" or "-". */
const meetingAddress = /^https?:\/\/[^/\s?#]+\/meet\/[A-Za-z0-9_-]{6,}\/?(\?[^#\s]*)?(#\S*)?$/i;
export const isMeetingLink = (url: string): boolean => meetingAddress.test(url.trim());

interface ChatAccount { accountId: string; state: string }
interface Room { accountId: string; roomId: string; invite?: boolean }
export interface MeetingChat {
  status: () => Promise<unknown>;
  byLink: (accountId: string, url: string) => Promise<unknown>;
  rooms: () => Promise<unknown>;
  accept: (accountId: string, roomId: string) => Promise<unknown>;
  join: (accountId: string, roomId: string) => void;
}

const chatOfWindow: MeetingChat = {
  status: () => chatApi.status(),
  byLink: (accountId, url) => chatApi.meetingByLink(accountId, url, true),
  rooms: () => chatApi.rooms(),
  accept: (accountId, roomId) => chatApi.accept(accountId, roomId),
  join: (accountId, roomId) => window.dispatchEvent(new CustomEvent('vrk-join', { detail: { accountId, roomId } })),
};

/** Answers whether the link was taken into the application. */
export async function openMeetingLink(url: string, chat: MeetingChat = chatOfWindow): Promise<boolean> {
  if (!isMeetingLink(url)) return false;
  let accounts: ChatAccount[];
  try {
    accounts = ((await chat.status()) as ChatAccount[] | null) ?? [];
  } catch {
    return false;
  }
  for (const a of accounts.filter((x) => x.state === 'online' || x.state === 'offline')) {
    let found: { room_id?: string; cancelled?: boolean; status?: string } | null;
    try {
      found = (await chat.byLink(a.accountId, url)) as typeof found;
    } catch {
      continue;
    }
    if (!found?.room_id) continue;
    if (found.cancelled === true || found.status === 'cancelled') return false;
    const roomId = found.room_id;
    try {
      const rooms = ((await chat.rooms().catch(() => [])) as Room[] | null) ?? [];
      const room = rooms.find((r) => r.roomId === roomId && r.accountId === a.accountId) ?? rooms.find((r) => r.roomId === roomId);
      const accountId = room?.accountId ?? a.accountId;
      if (!room || room.invite) await chat.accept(accountId, roomId);
      chat.join(accountId, roomId);
      return true;
    } catch {
      return false;
    }
  }
  return false;
}

/** Called once at start-up. */
export const registerMeetingLinks = (): void => setMeetLinkHandler((url) => openMeetingLink(url));
