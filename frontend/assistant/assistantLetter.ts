// The writer request for a letter the assistant prepared: a reply continues the letter
// it answers (subject, recipients, threading), anything else is a new letter from the
// active mailbox. Not the sending: the user checks and sends it in the composer.

import type { WritingRequest } from '../writing/WritingHost.svelte';
import { replyRecipients, replySubject, threading, type SourceLetter } from '../writing/letterRules';

export interface AssistantLetter { to: string; subject: string; body: string; replyTo: number | null }
export interface LetterSource {
  message: (id: number) => Promise<unknown>;
  thread: (accountId: string, key: string) => Promise<unknown>;
}

export async function assistantLetterRequest(letter: AssistantLetter, ask: LetterSource, mailbox: string | undefined): Promise<WritingRequest> {
  const fresh: WritingRequest = {
    mode: 'new', accountId: mailbox, writer: true, prefill: letter.body,
    initialOut: { to: letter.to, cc: '', subject: letter.subject, body: letter.body, html: null, inReplyTo: null, references: [] },
  };
  if (letter.replyTo === null) return fresh;
  // A letter that is gone (or cannot be read) still leaves the prepared text to send as a new one.
  const source = (await ask.message(letter.replyTo).catch(() => null)) as (SourceLetter & { threadKey?: string }) | null;
  if (!source?.fromAddr) return fresh;
  const thread = source.accountId && source.threadKey
    ? ((await ask.thread(source.accountId, source.threadKey).catch(() => null)) as SourceLetter[] | null) ?? [] : [];
  return {
    mode: 'reply', source, thread: thread.length ? thread : [source], accountId: source.accountId, writer: true, prefill: letter.body,
    initialOut: {
      to: letter.to || replyRecipients('reply', source, '').to, cc: '', subject: replySubject(source.subject), body: letter.body,
      html: null, ...threading(source),
    },
  };
}
