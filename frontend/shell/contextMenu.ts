// The page's one context menu: a list of labelled actions at the pointer. Views open it
// with `openMenu`; a right click in a text field gets the edit menu from `fieldMenu`.

import { writable, type Readable } from 'svelte/store';

export interface MenuItem {
  label: string;
  action: () => void;
  danger?: boolean;
  disabled?: boolean;
  /** A separator line before this item. */
  sep?: boolean;
}
export interface OpenMenu {
  x: number;
  y: number;
  items: MenuItem[];
}

const state = writable<OpenMenu | null>(null);
export const contextMenu: Readable<OpenMenu | null> = { subscribe: state.subscribe };

export function openMenu(x: number, y: number, items: readonly (MenuItem | null | undefined | false)[]): void {
  const list = items.filter((i): i is MenuItem => !!i && !!i.label);
  if (list.length) state.set({ x, y, items: list });
}

export function closeMenu(): void {
  state.set(null);
}

/** Moves a menu placed at the pointer inside the visible window, 8 pixels from its edges. */
export function keepInside(x: number, y: number, w: number, h: number, viewW: number, viewH: number) {
  const margin = 8;
  return {
    x: Math.max(margin, Math.min(x, viewW - w - margin)),
    y: Math.max(margin, Math.min(y, viewH - h - margin)),
  };
}

type TextField = HTMLInputElement | HTMLTextAreaElement;

function replaceSelection(field: TextField, text: string) {
  field.focus();
  field.setRangeText(text, field.selectionStart ?? 0, field.selectionEnd ?? 0, 'end');
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

export function fieldMenu(field: TextField): MenuItem[] {
  const selected = (field.selectionEnd ?? 0) > (field.selectionStart ?? 0);
  const selection = () => field.value.slice(field.selectionStart ?? 0, field.selectionEnd ?? 0);
  return [
    { label: 'Вырезать', disabled: !selected || field.readOnly, action: () => {
      void navigator.clipboard.writeText(selection()).then(() => replaceSelection(field, ''));
    } },
    { label: 'Копировать', disabled: !selected, action: () => void navigator.clipboard.writeText(selection()) },
    { label: 'Вставить', disabled: field.readOnly, action: () => {
      void navigator.clipboard.readText().then((t) => replaceSelection(field, t));
    } },
    { label: 'Выделить всё', sep: true, action: () => { field.focus(); field.select(); } },
  ];
}

const plainInputs = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'file', 'color', 'image']);

/** The window's right click: edit menu in fields, "Копировать" for a selection, nothing else. */
export function onWindowContextMenu(e: MouseEvent): void {
  if (e.defaultPrevented) return;
  const target = e.target as HTMLElement | null;
  if (target?.closest('[data-spelling]')) return;
  const field = target?.closest('input, textarea') as TextField | null;
  if (field && !(field instanceof HTMLInputElement && plainInputs.has(field.type))) {
    e.preventDefault();
    openMenu(e.clientX, e.clientY, fieldMenu(field));
    return;
  }
  e.preventDefault();
  const text = window.getSelection()?.toString() ?? '';
  if (text) openMenu(e.clientX, e.clientY, [{ label: 'Копировать', action: () => void navigator.clipboard.writeText(text) }]);
}
