// Where the floating selection menu of a rich-text editor stands and when it goes away:
// under the selection, centred and kept inside the editor's box; gone when nothing is
// selected, when the model works, or when focus leaves both the editor and the menu.
// What the menu offers is SelectionMenu.svelte's.

import { tick } from 'svelte';

export interface MenuPlace { x: number; y: number; width: number }
type Point = { left: number; bottom: number };
type Box = { left: number; top: number; width: number };

/** At most 440 wide, centred under the selection, 4 pixels inside the box, 8 below the lower end. */
export function menuPlace(start: Point, end: Point, box: Box): MenuPlace {
  const width = Math.min(440, box.width - 8);
  const x = Math.min(Math.max(4, (start.left + end.left) / 2 - box.left - width / 2), box.width - width - 4);
  return { x, y: Math.max(start.bottom, end.bottom) - box.top + 8, width };
}

/** Whether focus is inside the menu (its custom request box, say) within the editor's box. */
export const menuHasFocus = (box: HTMLElement | null) => !!box?.querySelector('.selection-menu')?.contains(document.activeElement);

export interface MenuEditor {
  readonly isFocused: boolean;
  readonly state: { selection: { from: number; to: number; empty: boolean } };
  readonly view: { coordsAtPos(pos: number): Point };
}

/**
 * The menu after a selection change. A selection that changes while the editor has no
 * focus (a document replaced under it, a selection set from outside) closes the menu unless
 * focus went into the menu itself, which shows only once the focus change has landed.
 */
export function placeSelectionMenu(
  editor: MenuEditor | null, box: HTMLElement | null, busy: boolean, set: (place: MenuPlace | null) => void,
  later: (check: () => void) => void = (check) => void tick().then(check),
): void {
  if (!editor || !box || busy || editor.state.selection.empty) { set(null); return; }
  if (!editor.isFocused) {
    later(() => { if (!menuHasFocus(box)) set(null); });
    return;
  }
  const { from, to } = editor.state.selection;
  set(menuPlace(editor.view.coordsAtPos(from), editor.view.coordsAtPos(to), box.getBoundingClientRect()));
}

/** On the editor's blur: the menu goes after 150 ms unless focus is then inside it; the answer cancels the wait. */
export function closeMenuAfterBlur(box: HTMLElement | null, set: (place: MenuPlace | null) => void, wait = 150): () => void {
  const timer = setTimeout(() => { if (!menuHasFocus(box)) set(null); }, wait);
  return () => clearTimeout(timer);
}
