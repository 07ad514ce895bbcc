// @vitest-environment jsdom
// Markdown shown as HTML: what the text says is drawn, nothing in it runs, and a link
// opens through the shell instead of leaving the page.

import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { callsOf, clearBed } from './standInClient';

import MarkdownBlock from '../../mail/MarkdownBlock.svelte';

let shown: ReturnType<typeof mount> | null = null;
afterEach(() => { if (shown) unmount(shown); shown = null; document.body.innerHTML = ''; clearBed(); });

function show(text: string): HTMLElement {
  const target = document.createElement('div');
  document.body.append(target);
  shown = mount(MarkdownBlock, { target, props: { text } });
  flushSync();
  return target;
}

describe('MarkdownBlock', () => {
  it('draws headings, tables and marks, and keeps markup in the text as text', () => {
    const box = show('## Итог\n\n| Кто | Что |\n|---|---|\n| Илья | **смета** |\n\n<img src=x onerror="window.__ran=1">');
    expect(box.querySelector('h2')!.textContent).toBe('Итог');
    expect([...box.querySelectorAll('td')].map((c) => c.textContent)).toEqual(['Илья', 'смета']);
    expect(box.querySelector('img')).toBeNull();
    expect(box.textContent).toContain('<img src=x');
  });

  it('opens a link through the shell and leaves the page where it is', () => {
    clearBed({ openLink: () => null });
    const box = show('Смета [здесь](https://remont.test/smeta)');
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    box.querySelector('a')!.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(callsOf('openLink').map((c) => c.args)).toEqual([['https://remont.test/smeta']]);
  });
});
