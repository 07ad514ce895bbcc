// The hidden settings switch: five clicks on the version label, each within 1.5 s of the
// one before and all within 7.5 s, turn it on or off. A click out of rhythm starts a new
// count. Lives for the page.

import { writable, type Readable } from 'svelte/store';

const gapMs = 1500;
const windowMs = 7500;
const clicksNeeded = 5;

const on = writable(false);
export const hiddenSettings: Readable<boolean> = { subscribe: on.subscribe };

let clicks: number[] = [];

/** Counts one click at `now` (milliseconds); true when this click switched the hidden settings. */
export function toggleHiddenSettings(now: number): boolean {
  const last = clicks[clicks.length - 1];
  if (last === undefined || now - last > gapMs || now - clicks[0] > windowMs) clicks = [];
  clicks.push(now);
  if (clicks.length < clicksNeeded || now - clicks[0] > windowMs) return false;
  clicks = [];
  on.update((v) => !v);
  return true;
}
