// Unfinished questions and instructions, kept per key ("mail:<letter id>", "doc:…") on this
// device so that a text begun about one letter waits for it; older keys go beyond the limit.
// The requests already made are the request history's (requestHistory.ts).

import { personalArea, readJson, writeJson } from '../client/storage';

const draftsKey = 'vrk-prompts:drafts';
const keptKeys = 60;
// Every keystroke changes a draft; the whole map is written once typing pauses.
const writeDelayMs = 500;

export interface DraftTimer { set(write: () => void, ms: number): unknown; clear(handle: unknown): void }
const realTimer: DraftTimer = { set: (write, ms) => setTimeout(write, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) };

const isMap = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export class InstructionDrafts {
  private drafts = new Map<string, string>();
  private pending: unknown = null;
  constructor(private timer: DraftTimer = realTimer) {}

  /** The stored map, read again whenever nothing of ours waits to be written: another window may have changed it. */
  private current(): Map<string, string> {
    if (this.pending === null) {
      const stored = readJson<Record<string, unknown>>(draftsKey, {}, isMap, personalArea());
      this.drafts = new Map(Object.entries(stored).filter((e): e is [string, string] => typeof e[1] === 'string'));
    }
    return this.drafts;
  }

  text(key: string): string {
    return this.current().get(key) ?? '';
  }

  /** A non-empty text becomes the newest key, an empty one removes its key. */
  save(key: string, text: string): void {
    const drafts = this.current();
    if ((drafts.get(key) ?? '') === text) return;
    drafts.delete(key);
    if (text) drafts.set(key, text);
    for (const old of drafts.keys()) {
      if (drafts.size <= keptKeys) break;
      drafts.delete(old);
    }
    if (this.pending !== null) this.timer.clear(this.pending);
    this.pending = this.timer.set(() => this.flush(), writeDelayMs);
  }

  /** Writes a waiting change at once. */
  flush(): void {
    if (this.pending === null) return;
    this.timer.clear(this.pending);
    this.pending = null;
    writeJson(draftsKey, Object.fromEntries(this.drafts), personalArea());
  }
}

const shared = new InstructionDrafts();
// A draft typed just before the window closes is written rather than lost.
globalThis.addEventListener?.('pagehide', () => shared.flush());

export const questionDraft = (key: string): string => shared.text(key);
export const saveQuestionDraft = (key: string, text: string): void => shared.save(key, text);
