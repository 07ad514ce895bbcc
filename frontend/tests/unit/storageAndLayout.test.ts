// Storage that fails must not break a view; the layout store's width rules.

import { afterEach, describe, expect, it, vi } from 'vitest';
import { readJson, readText, writeText, writeJson } from '../../client/storage';
import { clampListWidth, railCollapsed, usesBottomBar, widthMode, storedPosition, type Layout } from '../../shell/layout';
import { themeFor } from '../../settings/theme';

afterEach(() => vi.unstubAllGlobals());

function failingStorage(kind: 'throwing' | 'full' | 'missing') {
  if (kind === 'missing') {
    vi.stubGlobal('localStorage', undefined);
    return;
  }
  const fail = () => { throw new DOMException('квота', 'QuotaExceededError'); };
  vi.stubGlobal('localStorage', kind === 'throwing'
    ? { getItem: fail, setItem: fail, removeItem: fail }
    : { getItem: () => '{не json', setItem: fail, removeItem: fail });
}

describe('storage', () => {
  it.each(['throwing', 'full', 'missing'] as const)('falls back to defaults when storage is %s', (kind) => {
    failingStorage(kind);
    expect(() => writeText('vrk-list-w', '500')).not.toThrow();
    expect(() => writeJson('vrk-scope', ['a'])).not.toThrow();
    expect(readJson('vrk-scope', [] as string[])).toEqual([]);
    expect(storedPosition()).toBe('left');
    if (kind !== 'full') expect(readText('vrk-theme')).toBeNull();
  });

  it('rejects a stored value of the wrong shape', () => {
    vi.stubGlobal('localStorage', { getItem: () => '{"a":1}', setItem: () => {}, removeItem: () => {} });
    expect(readJson('vrk-scope', [] as string[], (v): v is string[] => Array.isArray(v))).toEqual([]);
  });
});

describe('layout', () => {
  const layout = (over: Partial<Layout>): Layout => ({ pos: 'left', width: 1440, mode: 'wide', midOpen: false, phone: false, listW: 400, ...over });
  it.each([[1440, 'wide'], [1439, 'mid'], [1300, 'mid'], [1100, 'mid'], [1099, 'narrow']])('%i px is %s', (w, m) =>
    expect(widthMode(w)).toBe(m));
  it('collapses a left rail to icons below wide until expanded', () => {
    expect(railCollapsed(layout({ width: 1300, mode: 'mid' }))).toBe(true);
    expect(railCollapsed(layout({ width: 1300, mode: 'mid', midOpen: true }))).toBe(false);
    expect(railCollapsed(layout({ pos: 'icons' }))).toBe(true);
  });
  it('uses the bottom bar for the stored bottom position even on a wide window, and on phones', () => {
    expect(usesBottomBar(layout({ pos: 'bottom' }))).toBe(true);
    expect(usesBottomBar(layout({ phone: true }))).toBe(true);
  });
  it.each([[900, 620], [100, 300], [455.6, 456], ['x', 400]])('list width %s is %i', (v, want) => expect(clampListWidth(v)).toBe(want));
  it.each([[null, true, 'dark'], ['system', false, 'light'], ['light', true, 'light'], ['dark', false, 'dark']])('theme %s (system dark %s)', (c, d, want) =>
    expect(themeFor(c as string | null, d as boolean)).toBe(want));
});

import { sharedTitle, sharedUnread, sharedIcon, sharedColour } from '../../shell/sharedBoxStyle';

describe('shared mailboxes in the rail', () => {
  const box = (folders: { kind: string; unread: number }[], name: string | null = null) =>
    ({ accountId: 'a', address: 'help@x.ru', name, icon: 'nope', color: 'nope', unread: 0, folders: folders.map((f) => ({ ...f, name: f.kind })) });
  it('counts unread letters outside junk, trash and drafts', () => {
    expect(sharedUnread([box([{ kind: 'inbox', unread: 2 }, { kind: 'junk', unread: 5 }, { kind: 'f:Счета', unread: 1 }]), box([{ kind: 'drafts', unread: 3 }])])).toBe(3);
  });
  it('names a box without a name by the local part of its address, and falls back for unknown styles', () => {
    expect(sharedTitle(box([]))).toBe('help');
    expect(sharedTitle(box([], 'Поддержка'))).toBe('Поддержка');
    expect(sharedIcon('nope')).toBe(sharedIcon('users'));
    expect(sharedColour('nope')).toBe('var(--accent)');
  });
});
