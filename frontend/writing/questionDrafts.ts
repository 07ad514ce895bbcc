// Unfinished questions and instructions, kept per key ("mail:<letter id>") on this device
// so that a text begun about one letter waits for it. Older keys go beyond the limit.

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
