// A streamed model request as the writing views run it: a fresh request id, the
// "ask-event" pieces of that id only (a late piece of an abandoned request never
// mixes in), and the "ask-files" report; the command's own answer ends it.

import { mailApi } from '../client/commandClient';
import { on } from '../client/events';

export interface Piece { kind: 'thinking' | 'text'; text: string }
export interface FilesReport { read: { name: string; cut: boolean }[]; unread: string[] }

export const newRequestId = () => (crypto.randomUUID?.() ?? String(Date.now()) + Math.random().toString(16).slice(2));

export async function streamed<T>(run: (requestId: string) => Promise<T>, onpiece: (p: Piece) => void,
  onfiles: (f: FilesReport) => void = () => {}): Promise<T> {
  const requestId = newRequestId();
  const stops = await Promise.all([
    on.AskEvent((p) => {
      const e = p as { requestId?: string; kind?: string; text?: string } | null;
      if (e?.requestId === requestId && typeof e.text === 'string') onpiece({ kind: e.kind === 'thinking' ? 'thinking' : 'text', text: e.text });
    }),
    on.AskFiles((p) => {
      const f = p as ({ requestId?: string } & FilesReport) | null;
      if (f?.requestId === requestId) onfiles({ read: f.read ?? [], unread: f.unread ?? [] });
    }),
  ]);
  try {
    return await run(requestId);
  } finally {
    for (const stop of stops) stop();
  }
}

/** What a model call answers: the text, the model, and what was sent to it. */
export interface AskResult { text?: string; model?: string; masked?: boolean; latencyMs?: number; sent?: { role: string; content: string }[] }

/** A question about a letter (or its thread) streamed, with the earlier turns of the conversation. */
export function askStreamed(messageId: number, question: string, messageIds: number[], history: [string, string][],
  onpiece: (p: Piece) => void, onfiles?: (f: FilesReport) => void): Promise<AskResult | null> {
  return streamed((requestId) => mailApi.askStream(requestId, messageId, question, messageIds, history) as Promise<AskResult | null>, onpiece, onfiles);
}

/** "Прочитаны вложения: …" with the cut ones marked, then "· без текста: …"; empty when none. */
export function filesLine(f: FilesReport): string {
  const read = f.read.map((r) => r.name + (r.cut ? ' (длинный — начало)' : '')).join(', ');
  return [read && 'Прочитаны вложения: ' + read, f.unread.length ? '· без текста: ' + f.unread.join(', ') : ''].filter(Boolean).join(' ');
}
