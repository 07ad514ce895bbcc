// Where the tests of mounted views put them: a fresh element in the document for each
// test, and the view and its element taken away after it, also when the test failed.

import { unmount } from 'svelte';

export function newTarget(): HTMLElement {
  const target = document.createElement('div');
  document.body.append(target);
  return target;
}

/** Takes the view and its element away; answers the empty view to keep. */
export function takeDown(target: HTMLElement, shown: Record<string, unknown> | null): null {
  if (shown) void unmount(shown);
  target.remove();
  return null;
}
