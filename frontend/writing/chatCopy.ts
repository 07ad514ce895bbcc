// The chat copy's rules apart from its panel: which chats a letter's recipients get by
// themselves, how a chosen chat or person becomes a target, and delivering the copy with
// its report. The panel (ChatCopy.svelte) holds the choice; the letter is sent before.

import type { Recipient } from '../planner/addresses';
import { chatRoomKey, type ChatBox, type ChatRoom } from '../client/chatRooms';

export interface CopyTarget {
  key: string; kind: 'room' | 'dm' | 'tg'; label: string;
  accountId?: string; roomId?: string; email?: string; chatId?: number;
}

const domainOf = (email: string) => email.slice(email.lastIndexOf('@') + 1).toLowerCase();

/** A connected chat mailbox whose organisation owns the address's domain, if any. */
export function chatBoxFor(email: string, boxes: ChatBox[]): ChatBox | undefined {
  const domain = domainOf(email);
  return boxes.find((b) => b.state === 'online' && (b.internalDomains ?? []).some((d) => d.toLowerCase() === domain));
}

export function roomTarget(r: ChatRoom): CopyTarget {
  return r.isDm && r.peerEmail
    ? { key: 'chat:' + r.peerEmail.toLowerCase(), kind: 'dm', label: r.name, accountId: r.accountId, roomId: r.roomId, email: r.peerEmail }
    : { key: 'room:' + chatRoomKey(r.accountId, r.roomId), kind: 'room', label: r.name, accountId: r.accountId, roomId: r.roomId };
}

/** A person without a one-to-one room yet: the room is opened when the copy goes. */
export function personTarget(p: Recipient, boxes: ChatBox[]): CopyTarget {
  return { key: 'chat:' + p.email.toLowerCase(), kind: 'dm', label: p.name || p.email, accountId: chatBoxFor(p.email, boxes)?.accountId, email: p.email };
}

/**
 * The targets the letter's recipients bring by themselves, after `chosen`: a one-to-one
 * room with the recipient, else a new one through a mailbox whose organisation owns the
 * address. Keys the user removed, and keys already chosen, are not added again.
 */
export function recipientTargets(people: Recipient[], rooms: ChatRoom[], boxes: ChatBox[], chosen: CopyTarget[], removed: ReadonlySet<string>): CopyTarget[] {
  const out = [...chosen];
  for (const p of people) {
    const key = 'chat:' + p.email.toLowerCase();
    if (removed.has(key) || out.some((t) => t.key === key)) continue;
    const room = rooms.find((r) => r.isDm && !r.invite && r.peerEmail?.toLowerCase() === p.email.toLowerCase());
    if (room) out.push({ ...roomTarget(room), label: p.name || p.email });
    else if (chatBoxFor(p.email, boxes)) out.push(personTarget(p, boxes));
  }
  return out;
}

export interface CopySender {
  tgSend: (chatId: number, text: string) => Promise<unknown>;
  openDm: (email: string, accountId: string | null) => Promise<unknown>;
  send: (accountId: string | null, roomId: string, text: string) => Promise<unknown>;
}

/** "также: …" for what went and "не ушло: …" for what failed; empty when nothing was tried. */
export function copyReport(done: string[], failed: string[]): string {
  return [done.length ? 'также: ' + done.join(', ') : '', failed.length ? 'не ушло: ' + failed.join(', ') : ''].filter(Boolean).join(' · ');
}

/** Sends the copy to every target in order; one failing target does not stop the others. */
export async function deliverCopy(targets: CopyTarget[], text: string, via: CopySender): Promise<string> {
  const done: string[] = [], failed: string[] = [];
  for (const t of targets) {
    const name = (t.kind === 'tg' ? 'Telegram · ' : 'Ворна · ') + t.label;
    try {
      if (t.kind === 'tg') await via.tgSend(t.chatId!, text);
      else {
        const opened = t.roomId ?? (await via.openDm(t.email!, t.accountId ?? null));
        const roomId = typeof opened === 'string' ? opened : (opened as { roomId?: string } | null)?.roomId;
        if (!roomId) throw new Error('нет комнаты');
        await via.send((opened as { accountId?: string } | null)?.accountId ?? t.accountId ?? null, roomId, text);
      }
      done.push(name);
    } catch {
      failed.push(name);
    }
  }
  return copyReport(done, failed);
}
