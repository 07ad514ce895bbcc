// The two refresh counters that views watch to reload after a change, and the
// throttle that folds a burst of changes into one bump. Memory only.

import { writable, type Readable } from 'svelte/store';

export interface RefreshCounters {
  data: number;
  calendar: number;
}

const counters = writable<RefreshCounters>({ data: 0, calendar: 0 });
export const refresh: Readable<RefreshCounters> = { subscribe: counters.subscribe };

/** Views deep in the page can change many things at once; 150 ms folds them into one reload. */
const bumpWindowMs = 150;
let armed: ReturnType<typeof setTimeout> | null = null;

export function bumpRefresh(): void {
  if (armed !== null) return;
  armed = setTimeout(() => {
    armed = null;
    counters.update((c) => ({ data: c.data + 1, calendar: c.calendar + 1 }));
  }, bumpWindowMs);
}

export async function withRefresh<T>(pending: Promise<T>): Promise<T> {
  const result = await pending;
  bumpRefresh();
  return result;
}

export async function withTaskRefresh<T>(pending: Promise<T>): Promise<T> {
  const result = await withRefresh(pending);
  // The personal-task sync listens for this to push the change to the other devices.
  if (typeof window !== 'undefined') window.dispatchEvent(new Event('vrk-personal-task-mutated'));
  return result;
}
