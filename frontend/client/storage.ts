// Local and session storage that never breaks a view: a browser with storage turned
// off, a full quota or a damaged value all read as "nothing stored" and writes that
// fail are dropped; beside them the page's own memory, for what the web version must not
// leave in the browser. Not for anything that must survive: the back end keeps that.

import { isWeb } from './mode';

/** "page" lives only as long as the page: nothing of it reaches the browser's storage. */
export type Area = 'local' | 'session' | 'page';

const pageValues = new Map<string, string>();
const pageArea: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> = {
  getItem: (key) => pageValues.get(key) ?? null,
  setItem: (key, value) => void pageValues.set(key, value),
  removeItem: (key) => void pageValues.delete(key),
};

/**
 * Where the user's requests, unfinished instructions and input choices are kept: on this
 * device in the application and the demo; in the web version, whose browser may be
 * anybody's, only while the page is open.
 */
export const personalArea = (web = isWeb): Area => (web ? 'page' : 'local');

function area(kind: Area): Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> | null {
  if (kind === 'page') return pageArea;
  try {
    return kind === 'local' ? globalThis.localStorage ?? null : globalThis.sessionStorage ?? null;
  } catch {
    // Some browsers throw on the mere access when storage is disabled.
    return null;
  }
}

export function readText(key: string, kind: Area = 'local'): string | null {
  try {
    return area(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string, kind: Area = 'local'): void {
  try {
    area(kind)?.setItem(key, value);
  } catch {
    // Quota exceeded or storage disabled: the value lives only in memory this time.
  }
}

export function removeKey(key: string, kind: Area = 'local'): void {
  try {
    area(kind)?.removeItem(key);
  } catch {
    // Nothing to undo when storage is unavailable.
  }
}

/** A stored JSON value, or `fallback` when missing, unreadable or not accepted by `accept`. */
export function readJson<T>(key: string, fallback: T, accept: (v: unknown) => v is T = (_v): _v is T => true, kind: Area = 'local'): T {
  const text = readText(key, kind);
  if (text === null) return fallback;
  try {
    const value: unknown = JSON.parse(text);
    return accept(value) ? value : fallback;
  } catch {
    return fallback;
  }
}

export function writeJson(key: string, value: unknown, kind: Area = 'local'): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  writeText(key, text, kind);
}
