// @vitest-environment jsdom
// The signature editor on a real editor: its HTML leaves laid out for mail programs that
// ignore style sheets (tables, cells, paragraphs, pictures), its text keeps one blank line
// at most, a picture alone is not empty, a new large picture comes in 120 pixels wide while
// a replaced one keeps its smaller width, a file that is not a picture is refused, and the
// link prompt sets, removes or leaves the link.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import { NodeSelection, TextSelection } from '@tiptap/pm/state';
import type { Editor } from '@tiptap/core';

const pictures = vi.hoisted(() => ({ next: { src: 'data:image/png;base64,QUJD', w: 1000, h: 500 } as { src: string; w: number; h: number } | Error }));
vi.mock('../../writing/signatureTemplates', async (original) => ({
  ...(await original<typeof import('../../writing/signatureTemplates')>()),
  shrinkPicture: async () => { if (pictures.next instanceof Error) throw pictures.next; return pictures.next; },
}));

import SignatureEditor from '../../settings/SignatureEditor.svelte';
import { answerDialog, dialogRequest } from '../../client/dialogs';
import { get } from 'svelte/store';
import { newTarget, takeDown } from './viewHost';

type Exposed = { isEmpty: () => boolean; getHTML: () => string; getText: () => string; setHTML: (h: string) => void; setMarkdown: (m: string) => void; view: () => Editor | null };

const settle = async () => { for (let i = 0; i < 8; i++) await tick(); flushSync(); };
let target: HTMLElement;
let shown: Exposed | null = null;
let changes = 0;

beforeEach(async () => {
  changes = 0;
  target = newTarget();
  shown = mount(SignatureEditor, { target, props: { onchange: () => { changes++; } } }) as unknown as Exposed;
  await settle();
});
afterEach(() => {
  shown = takeDown(target, shown as never);
});

const ed = () => shown!.view()!;
const button = (label: string) => [...target.querySelectorAll<HTMLButtonElement>('button')]
  .find((b) => b.getAttribute('aria-label') === label || b.textContent!.trim() === label || b.title === label)!;
function selectPicture(n = 0) {
  const at: number[] = [];
  ed().state.doc.descendants((node, pos) => { if (node.type.name === 'image') at.push(pos); });
  ed().view.dispatch(ed().state.tr.setSelection(NodeSelection.create(ed().state.doc, at[n])));
}
function selectText(text: string) {
  let at = -1;
  ed().state.doc.descendants((n, pos) => { if (at < 0 && n.isText && n.text!.includes(text)) at = pos + n.text!.indexOf(text); });
  ed().view.dispatch(ed().state.tr.setSelection(TextSelection.create(ed().state.doc, at, at + text.length)));
}
async function pick(file: File) {
  const input = target.querySelector<HTMLInputElement>('input[type=file]')!;
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await settle();
}
const png = (name = 'logo.png', type = 'image/png') => new File(['x'], name, { type });
const widths = () => [...shown!.getHTML().matchAll(/width:(\d+)px/g)].map((m) => Number(m[1]));

describe('the HTML and text a signature leaves the editor in', () => {
  const img = 'data:image/png;base64,QUJD';
  it.each([
    ['paragraph without style', '<p>Анна</p>', '<p style="margin:0 0 6px">Анна</p>'],
    ['centred paragraph keeps its style', '<p style="text-align:center">Анна</p>', '<p style="text-align: center;margin:0 0 6px">Анна</p>'],
    ['colour and size stay on the text', '<p><span style="color:#6b6b7b;font-size:12px">Тел.</span></p>',
      '<p style="margin:0 0 6px"><span style="color: rgb(107, 107, 123); font-size: 12px;">Тел.</span></p>'],
    ['bold name in the brand colour', '<p><strong style="color:#7c3aed;font-size:16px">Анна</strong></p>',
      '<p style="margin:0 0 6px"><strong><span style="color: rgb(124, 58, 237); font-size: 16px;">Анна</span></strong></p>'],
    ['picture with a width', `<img src="${img}" width="120" height="60" alt="Ворна">`,
      `<img src="${img}" alt="Ворна" width="120" style="border:0;display:block;width:120px;height:auto;margin:4px 0"><p style="margin:0 0 6px"></p>`],
    ['picture without a width', `<img src="${img}">`, `<img src="${img}" style="border:0;display:block;height:auto;margin:4px 0"><p style="margin:0 0 6px"></p>`],
  ])('%s', (_name, html, expected) => {
    shown!.setHTML(html);
    expect(shown!.getHTML()).toBe(expected);
  });

  it('lays a table out without column groups, borders or cell spans', () => {
    shown!.setHTML(`<table><tr><td colspan="1" colwidth="80"><img src="${img}" width="56"></td><td><p>Анна</p></td></tr></table>`);
    const out = shown!.getHTML();
    expect(out).not.toMatch(/colgroup|colspan|rowspan|colwidth|min-width/);
    const table = new DOMParser().parseFromString(out, 'text/html').querySelector('table')!;
    expect(Object.fromEntries([...table.attributes].map((a) => [a.name, a.value])))
      .toEqual({ cellpadding: '0', cellspacing: '0', border: '0', style: 'border-collapse:collapse;border:0' });
    expect(out.match(/<td style="vertical-align:middle;padding:0 14px 0 0;border:0">/g)).toHaveLength(2);
    expect(out).toContain('width:56px;');
  });

  it.each([
    ['blocks on their own lines', '<p>Анна</p><p>Директор</p>', 'Анна\nДиректор'],
    ['line breaks stay', '<p>Анна<br>Директор</p>', 'Анна\nДиректор'],
    ['empty paragraphs give at most one blank line', '<p>Анна</p><p></p><p></p><p></p><p>Директор</p>', 'Анна\n\nДиректор'],
    ['trimmed', '<p></p><p>  Анна  </p><p></p>', 'Анна'],
    ['table cells apart', '<table><tr><td><p>Анна</p></td><td><p>+7 900</p></td></tr></table>', 'Анна\n\n+7 900'],
  ])('text: %s', (_name, html, expected) => {
    shown!.setHTML(html);
    expect(shown!.getText()).toBe(expected);
  });

  it('counts a picture alone as content, blank text as empty; setHTML raises no change, markdown does', () => {
    shown!.setHTML('<p>   </p>');
    expect(shown!.isEmpty()).toBe(true);
    shown!.setHTML(`<img src="${img}">`);
    expect(shown!.isEmpty()).toBe(false);
    expect(changes).toBe(0);
    shown!.setMarkdown('**Анна**\nДиректор');
    expect(changes).toBe(1);
    expect(shown!.getHTML()).toContain('<strong>Анна</strong>');
  });
});

describe('pictures', () => {
  it.each([
    ['a 1,000-pixel picture comes in 120 wide', 1000, 120],
    ['a small picture keeps its own width', 80, 80],
  ])('%s', async (_name, w, expected) => {
    pictures.next = { src: 'data:image/png;base64,QUJD', w, h: 50 };
    button('Вставить картинку или логотип').click();
    await pick(png('Логотип фирмы.png'));
    expect(widths()).toEqual([expected]);
    expect(shown!.getHTML()).toContain('alt="Логотип фирмы"');
  });

  it('replacing keeps the node and its smaller width, and the bar marks and changes the width', async () => {
    shown!.setHTML('<p>Анна</p><img src="data:image/png;base64,T0xE" width="56">');
    selectPicture();
    await settle();
    expect(target.querySelector('.picture-bar')).not.toBeNull();
    expect(target.querySelector('.picture-bar .width.on')!.textContent).toBe('56');
    pictures.next = { src: 'data:image/png;base64,TkVX', w: 600, h: 300 };
    button('Заменить').click();
    await pick(png());
    expect(widths()).toEqual([56]);
    expect(shown!.getHTML()).toContain('TkVX');
    expect(shown!.getHTML()).not.toContain('T0xE');
    selectPicture();
    await settle();
    button('140').click();
    expect(widths()).toEqual([140]);
    button('Убрать').click();
    expect(shown!.getHTML()).not.toContain('<img');
  });

  it.each([
    ['a file that is not a picture', () => png('договор.pdf', 'application/pdf'), null, 'Нужна картинка: PNG, JPEG, GIF или SVG'],
    ['a picture that does not open', () => png(), new Error('битый файл'), 'Картинка не открылась: битый файл'],
  ])('refuses %s', async (_name, file, failure, message) => {
    if (failure) pictures.next = failure;
    button('Вставить картинку или логотип').click();
    await pick(file());
    expect(target.querySelector('[role=alert]')!.textContent).toBe(message);
    expect(shown!.getHTML()).not.toContain('<img');
  });
});

describe('links', () => {
  it.each([
    ['sets the answer on the selection', 'https://vorna.ru', '<a target="_blank" rel="noopener noreferrer nofollow" href="https://vorna.ru">vorna</a>'],
    ['an empty answer removes the link', '', 'Сайт vorna'],
    ['a cancelled prompt changes nothing', null, 'href="https://old.ru"'],
  ])('%s', async (_name, answer, expected) => {
    shown!.setHTML('<p>Сайт <a href="https://old.ru">vorna</a></p>');
    selectText('vorna');
    button('Ссылка').click();
    await settle();
    expect(get(dialogRequest)).toMatchObject({ message: 'Ссылка (сайт, почта mailto:, телефон tel:)', input: 'https://old.ru' });
    answerDialog(answer);
    await settle();
    expect(shown!.getHTML()).toContain(expected);
  });

  it('clears marks and centring from the selection', () => {
    shown!.setHTML('<p style="text-align:center"><strong><span style="color:#7c3aed">Анна</span></strong></p>');
    selectText('Анна');
    button('Убрать оформление').click();
    expect(shown!.getHTML()).toBe('<p style="margin:0 0 6px">Анна</p>');
  });
});
