// Light or dark and the colour palette: read from local storage at start, written to
// the root element's data-theme and data-palette. The appearance settings screen that
// changes them is a view of its own.

import { readText, writeText } from '../client/storage';

export const paletteIds = ['vorna', 'brivel', 'gomola', 'fenira', 'graphite', 'emerald'] as const;
export type PaletteId = (typeof paletteIds)[number];

export function storedPalette(): PaletteId {
  const v = readText('vrk-palette');
  return (paletteIds as readonly string[]).includes(v ?? '') ? (v as PaletteId) : 'vorna';
}

export const currentPalette: { id: PaletteId } = { id: storedPalette() };

export function themeFor(choice: string | null, systemPrefersDark: boolean): 'dark' | 'light' {
  if (choice === 'light' || choice === 'dark') return choice;
  return systemPrefersDark ? 'dark' : 'light';
}

function systemDark(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
}

export function applyTheme(root: HTMLElement = document.documentElement): void {
  root.dataset.theme = themeFor(readText('vrk-theme'), systemDark());
  root.dataset.palette = storedPalette();
}

export function setPalette(id: PaletteId): void {
  currentPalette.id = id;
  writeText('vrk-palette', id);
  document.documentElement.dataset.palette = id;
  window.dispatchEvent(new Event('vrk-theme'));
}

/** Re-applies the theme when the user changes it here or the system changes its preference. */
export function followTheme(): void {
  applyTheme();
  window.addEventListener('vrk-theme', () => applyTheme());
  if (typeof matchMedia === 'function') matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => applyTheme());
}
