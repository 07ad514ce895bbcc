// The mailbox scope: the mailboxes the user narrowed the views to, kept under
// "vrk-scope". Empty means every mailbox. Commands receive it as `accounts`.

import { get, writable, type Readable } from 'svelte/store';
import { readJson, writeJson } from './storage';
import { bumpRefresh } from './refresh';

const storageKey = 'vrk-scope';

function isIdList(v: unknown): v is string[] {
  return Array.isArray(v) && v.every((x) => typeof x === 'string');
}

const ids = writable<string[]>(readJson(storageKey, [], isIdList));
export const scope: Readable<string[]> = { subscribe: ids.subscribe };

function store(next: string[]): void {
  ids.set(next);
  writeJson(storageKey, next);
  bumpRefresh();
}

/** The scope as commands take it: a copy, or null for every mailbox. */
export function scopeList(): string[] | null {
  const list = get(ids);
  return list.length ? [...list] : null;
}

export function setScope(id: string | null | undefined): void {
  store(id ? [id] : []);
}

export function toggleScope(id: string, allIds: readonly string[]): void {
  const current = get(ids);
  const start = current.length ? current : [...allIds];
  const next = start.includes(id) ? start.filter((x) => x !== id) : [...start, id];
  store(next.length === 0 || next.length === allIds.length ? [] : next);
}

export function pruneScope(existing: readonly string[]): void {
  const current = get(ids);
  const kept = current.filter((x) => existing.includes(x));
  if (kept.length !== current.length) store(kept);
}
