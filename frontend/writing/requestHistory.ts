// The requests the user made, newest first, per scope ("mail", "agent", "doc", "chat"), kept on
// this device to run or edit again. Not for unfinished texts: those are the drafts'.

import { personalArea, readJson, writeJson } from '../client/storage';

const historyKey = 'vrk-prompts:history';
export const keptRequests = 20;
export interface PastRequest { t: string; m: string; at: number }
type RequestMap = Record<string, PastRequest[]>;
const isRequestMap = (v: unknown): v is RequestMap =>
  typeof v === 'object' && v !== null && !Array.isArray(v) && Object.values(v).every(Array.isArray);
const isRequest = (r: unknown): r is PastRequest => typeof (r as PastRequest | null)?.t === 'string';

function change(scope: string, edit: (list: PastRequest[]) => PastRequest[]): PastRequest[] {
  const all = readJson<RequestMap>(historyKey, {}, isRequestMap, personalArea());
  const list = edit((all[scope] ?? []).filter(isRequest));
  if (list.length) all[scope] = list;
  else delete all[scope];
  writeJson(historyKey, all, personalArea());
  return list;
}

const sameText = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export function pastRequests(scope: string): PastRequest[] {
  return (readJson<RequestMap>(historyKey, {}, isRequestMap, personalArea())[scope] ?? []).filter(isRequest);
}

/** The same request asked again in the same mode moves to the top instead of standing twice. */
export function rememberRequest(scope: string, text: string, mode = 'ask', now = Date.now()): PastRequest[] {
  return change(scope, (list) => [{ t: text, m: mode, at: now }, ...list.filter((r) => !(sameText(r.t, text) && r.m === mode))].slice(0, keptRequests));
}

export function forgetRequest(scope: string, entry: PastRequest): PastRequest[] {
  return change(scope, (list) => list.filter((r) => !(r.t === entry.t && r.m === entry.m && r.at === entry.at)));
}

export const clearRequests = (scope: string): PastRequest[] => change(scope, () => []);
