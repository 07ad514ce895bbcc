// The window's layout shared by the rail and the root view: where the rail sits, the
// width class, the phone flag and the letter list's width. Stored choices come from
// local storage; widths from the window.

import { get, writable, type Readable } from 'svelte/store';
import { readText, writeText } from '../client/storage';

export type RailPosition = 'left' | 'icons' | 'bottom';
export type WidthMode = 'wide' | 'mid' | 'narrow';

export interface Layout {
  pos: RailPosition;
  width: number;
  mode: WidthMode;
  midOpen: boolean;
  phone: boolean;
  listW: number;
}

export const listWidthRange = { min: 300, max: 620, fallback: 400 };

export function widthMode(width: number): WidthMode {
  if (width >= 1440) return 'wide';
  if (width >= 1100) return 'mid';
  return 'narrow';
}

export function clampListWidth(value: unknown): number {
  const n = Number(value);
  if (!Number.isFinite(n)) return listWidthRange.fallback;
  return Math.round(Math.min(listWidthRange.max, Math.max(listWidthRange.min, n)));
}

export function storedPosition(): RailPosition {
  const v = readText('vrk-side-pos');
  if (v === 'left' || v === 'icons' || v === 'bottom') return v;
  return readText('vrk-side-mini') === '1' ? 'icons' : 'left';
}

export function usesBottomBar(l: Layout): boolean {
  return l.pos === 'bottom' || l.phone;
}

export function railCollapsed(l: Layout): boolean {
  return l.pos === 'icons' || (l.pos === 'left' && l.mode !== 'wide' && !l.midOpen);
}

function initial(desktop: boolean): Layout {
  const width = typeof window === 'undefined' ? 1440 : window.innerWidth;
  const stored = readText('vrk-list-w');
  return {
    pos: storedPosition(), width, mode: widthMode(width), midOpen: false,
    phone: !desktop && width < 720, listW: stored === null ? listWidthRange.fallback : clampListWidth(stored),
  };
}

const state = writable<Layout>(initial(false));

export const layoutStore: Readable<Layout> & {
  setPosition(pos: RailPosition): void;
  setListWidth(w: number): void;
  toggleMidOpen(): void;
  track(desktop: boolean): () => void;
} = {
  subscribe: state.subscribe,
  setPosition(pos) {
    state.update((l) => ({ ...l, pos, midOpen: false }));
    writeText('vrk-side-pos', pos);
  },
  setListWidth(w) {
    const listW = clampListWidth(w);
    state.update((l) => ({ ...l, listW }));
    writeText('vrk-list-w', String(listW));
  },
  toggleMidOpen() {
    state.update((l) => ({ ...l, midOpen: !l.midOpen }));
  },
  /** Follows the window's size; answers the function that stops following. */
  track(desktop) {
    const root = document.documentElement;
    const onResize = () => {
      const width = window.innerWidth;
      const mode = widthMode(width);
      const phone = !desktop && width < 720;
      state.update((l) => ({ ...l, width, mode, phone, midOpen: mode === l.mode ? l.midOpen : false }));
      root.classList.toggle('phone', phone);
      const vv = window.visualViewport;
      const height = Math.round(vv?.height ?? window.innerHeight);
      const top = Math.round(vv?.offsetTop ?? 0);
      root.style.setProperty('--vrk-visible-height', height + 'px');
      root.style.setProperty('--vrk-visible-top', top + 'px');
      root.style.setProperty('--vrk-visible-mid', Math.round(top + height / 2) + 'px');
      root.style.setProperty('--vrk-keyboard-height', Math.max(0, Math.round(window.innerHeight - height - top)) + 'px');
    };
    onResize();
    window.addEventListener('resize', onResize);
    window.visualViewport?.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      window.visualViewport?.removeEventListener('resize', onResize);
    };
  },
};

export function currentLayout(): Layout {
  return get(state);
}
