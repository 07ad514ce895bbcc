// Light or dark and the colour palette: read from local storage at start, written to
// the root element's data-theme and data-palette; and which branded palettes are
// offered, by the user's mail and organisation domains. The appearance settings screen
// that changes them is a view of its own.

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
  // An id this build does not know still goes on the page: no palette's rules match
  // it and the base colours show, and a newer build that knows it keeps the choice.
  root.dataset.palette = readText('vrk-palette') || 'vorna';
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

/** The palettes in the order the settings offer them. */
export const paletteList: readonly { id: PaletteId; name: string; note: string }[] = [
  { id: 'vorna', name: 'Ворна', note: 'фиолетовый и бирюзовый — фирменная' },
  { id: 'brivel', name: 'Бривель', note: 'дымчато-серая, котик в логотипе и в шапке' },
  { id: 'gomola', name: 'Гомола', note: 'жёлтый и красно-оранжевый, знак Гомола' },
  { id: 'fenira', name: 'Фенира', note: 'фиолетовая сцена, знаки-«Стихии» в шапке, кнопки-плитки Фенира' },
  { id: 'graphite', name: 'Графит', note: 'нейтральный серый и синий — строгая' },
  { id: 'emerald', name: 'Изумруд', note: 'глубокий зелёный — спокойная' },
];

/** Palettes made for customer organisations, offered where a mailbox or organisation matches a key. */
export const brandedThemes: readonly { id: PaletteId; name: string; keys: readonly string[] }[] = [
  { id: 'brivel', name: 'Бривель', keys: ['brivel', 'бривель'] },
  { id: 'gomola', name: 'Гомола', keys: ['gomola', 'go-mola', 'гомола'] },
  { id: 'fenira', name: 'Фенира', keys: ['fenira', 'fenire', 'фенира'] },
];

export type Visibility = 'auto' | 'on' | 'off';

const visibilityValues = new Set(['auto', 'on', 'off']);

/** A stored visibility map, keeping only branded ids with a known value; anything else reads as empty. */
export function readVisibilityMap(text: string | null): Record<string, Visibility> {
  if (!text) return {};
  let value: unknown;
  try { value = JSON.parse(text); } catch { return {}; }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
  const map: Record<string, Visibility> = {};
  for (const [id, v] of Object.entries(value as Record<string, unknown>)) {
    if (brandedThemes.some((t) => t.id === id) && typeof v === 'string' && visibilityValues.has(v)) map[id] = v as Visibility;
  }
  return map;
}

export const themeVisibility: { map: Record<string, Visibility>; domains: string[]; loaded: boolean } = {
  map: readVisibilityMap(readText('vrk-theme-vis')), domains: [], loaded: false,
};

/** The domains a branded theme is matched against: the mailboxes' and the organisations'. */
export function visibilityDomains(
  accounts: readonly { email?: string }[],
  chats: readonly { internalDomains?: readonly string[]; org?: string | null }[],
): string[] {
  const out = new Set<string>();
  for (const a of accounts) {
    const at = (a.email ?? '').lastIndexOf('@');
    if (at >= 0) out.add(a.email!.slice(at + 1).toLowerCase());
  }
  for (const c of chats) {
    for (const d of c.internalDomains ?? []) out.add(String(d).toLowerCase());
    if (c.org) out.add(c.org.toLowerCase().replace(/\s+/g, ''));
  }
  return [...out].filter(Boolean);
}

export function themeMatchesDomain(id: string, domains: readonly string[] = themeVisibility.domains): boolean {
  const theme = brandedThemes.find((t) => t.id === id);
  return !!theme && theme.keys.some((k) => domains.some((d) => d.includes(k)));
}

export function themeIsVisible(id: string, state = themeVisibility): boolean {
  if (!brandedThemes.some((t) => t.id === id)) return true;
  const v = state.map[id] ?? 'auto';
  if (v === 'on') return true;
  if (v === 'off') return false;
  return themeMatchesDomain(id, state.domains);
}

type Ask = (command: string, args?: Record<string, unknown>) => Promise<unknown>;
let loading: Promise<void> | null = null;

/** Reads the stored map and the domains once per page (again when forced); every caller gets the same promise. */
export function loadThemeVisibility(ask: Ask, force = false): Promise<void> {
  if (loading && !force) return loading;
  const settle = (p: Promise<unknown>) => p.catch(() => null);
  loading = Promise.all([settle(ask('get_setting', { key: 'theme_visibility' })), settle(ask('accounts')), settle(ask('chat_status'))])
    .then(([stored, accounts, chats]) => {
      if (typeof stored === 'string' && stored) {
        themeVisibility.map = readVisibilityMap(stored);
        writeText('vrk-theme-vis', JSON.stringify(themeVisibility.map));
      }
      themeVisibility.domains = visibilityDomains(Array.isArray(accounts) ? accounts : [], Array.isArray(chats) ? chats : []);
      themeVisibility.loaded = true;
    });
  return loading;
}

export function setThemeVisibility(ask: Ask, id: string, value: Visibility): void {
  themeVisibility.map = { ...themeVisibility.map, [id]: value };
  const text = JSON.stringify(themeVisibility.map);
  writeText('vrk-theme-vis', text);
  ask('set_setting', { key: 'theme_visibility', value: text }).catch(() => {});
}

/** The stored light or dark choice: "system" (default), "light" or "dark". */
export function storedThemeChoice(): 'system' | 'light' | 'dark' {
  const v = readText('vrk-theme');
  return v === 'light' || v === 'dark' ? v : 'system';
}

export function setThemeChoice(choice: 'system' | 'light' | 'dark'): void {
  writeText('vrk-theme', choice);
  window.dispatchEvent(new Event('vrk-theme'));
}
