// The organisation chat's rooms and connection states as the back end lists them, and
// the small rules every view that offers a room shares: keys, labels, search and order.
// Sending into a room is the callers' business.

export interface ChatMember { id: string; name: string; email: string; joined?: boolean; external?: boolean }
export interface ChatRoom {
  accountId: string; roomId: string; name: string; isDm?: boolean; peer?: string | null; peerEmail?: string | null;
  members?: ChatMember[]; invite?: boolean; external?: boolean; lastTs?: number;
}
export interface ChatBox { accountId: string; email?: string; state: string; internalDomains?: string[] }

/** A room's key in lists, pins and favourites. */
export const chatRoomKey = (accountId: string, roomId: string): string => accountId + '|' + roomId;

/** Chats count as on while some mailbox's chat connection is up or only lost for the moment. */
export const chatsOnline = (boxes: ChatBox[]): boolean => boxes.some((b) => b.state === 'online' || b.state === 'offline');

/** The line under a room's name in pickers. */
export function roomDescription(r: ChatRoom): string {
  const what = r.isDm ? r.peerEmail || 'личный чат' : 'группа · ' + (r.members?.length ?? 0) + ' участников';
  return (r.external ? 'внешний · ' : '') + what;
}

const fold = (s: string) => s.toLowerCase().replace(/ё/g, 'е');

/**
 * Rooms a picker offers: invitations left out, newest first, at most `limit`, matched by
 * name, peer address and members' names and addresses, ignoring case and ё.
 */
export function pickableRooms(rooms: ChatRoom[], search: string, limit = 40): ChatRoom[] {
  const q = fold(search.trim());
  return rooms.filter((r) => !r.invite)
    .filter((r) => !q || fold([r.name, r.peerEmail ?? '', ...(r.members ?? []).flatMap((m) => [m.name, m.email])].join(' ')).includes(q))
    .sort((a, b) => (b.lastTs ?? 0) - (a.lastTs ?? 0))
    .slice(0, limit);
}
