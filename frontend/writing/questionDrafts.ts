// Unfinished questions and instructions, kept per key ("mail:<letter id>") on this device
// so that a text begun about one letter waits for it. Older keys go beyond the limit.
// Beside them, the requests already made, per scope.

import { readJson, writeJson } from '../client/storage';

const draftsKey = 'vrk-prompts:drafts';
const keptKeys = 60;
const isMap = (v: unknown): v is Record<string, string> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function questionDraft(key: string): string {
  const text = readJson<Record<string, string>>(draftsKey, {}, isMap)[key];
  return typeof text === 'string' ? text : '';
}

export function saveQuestionDraft(key: string, text: string): void {
  const drafts = readJson<Record<string, string>>(draftsKey, {}, isMap);
  if ((drafts[key] ?? '') === text) return;
  delete drafts[key];
  if (text) drafts[key] = text;
  const keys = Object.keys(drafts);
  for (const old of keys.slice(0, Math.max(0, keys.length - keptKeys))) delete drafts[old];
  writeJson(draftsKey, drafts);
}

// The requests the user typed, newest first, per scope ("mail", "agent", …), to run or edit
// again; the same text moves to the top instead of standing twice.
const historyKey = 'vrk-prompts:history';
const keptRequests = 20;
export interface PastRequest { t: string; m: string; at: number }
type RequestMap = Record<string, PastRequest[]>;
const isRequestMap = (v: unknown): v is RequestMap => isMap(v as never) && Object.values(v as object).every(Array.isArray);

export function pastRequests(scope: string): PastRequest[] {
  return (readJson<RequestMap>(historyKey, {}, isRequestMap)[scope] ?? []).filter((r) => typeof r?.t === 'string');
}

export function rememberRequest(scope: string, text: string, mode = 'ask', now = Date.now()): PastRequest[] {
  const all = readJson<RequestMap>(historyKey, {}, isRequestMap);
  const list = [{ t: text, m: mode, at: now }, ...(all[scope] ?? []).filter((r) => r?.t !== text)].slice(0, keptRequests);
  all[scope] = list;
  writeJson(historyKey, all);
  return list;
}
