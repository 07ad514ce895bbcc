// @vitest-environment jsdom
// The letter editor's model actions on a real editor: a word inside a paragraph is
// replaced inline, a selection across paragraphs reaches the model with them apart,
// a selection touching a table takes and replaces the whole table,
// and markdown the model streams loads with its blocks; in a long letter the blocks around
// the caret stay marked for layout and Ctrl+Home/End reach the text's ends; the selection
// menu stands under the selection and goes when focus leaves the editor and the menu.

import { afterEach, describe, expect, it } from 'vitest';
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { actionRange, replaceRange, writingExtensions } from '../../writing/editorRange';
import { caretBlocks, caretReach } from '../../writing/caretBlocks';
import { menuPlace, placeSelectionMenu, type MenuEditor, type MenuPlace } from '../../writing/selectionMenuPlace';
import { docToMarkdown, markdownToHtml } from '../../mail/markdown';

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

function open(html: string): Editor {
  editor = new Editor({ element: document.createElement('div'), extensions: writingExtensions(''), content: html });
  return editor;
}
function select(e: Editor, text: string) {
  let at = -1;
  e.state.doc.descendants((n, pos) => {
    if (at < 0 && n.isText && n.text!.includes(text)) at = pos + n.text!.indexOf(text);
  });
  e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, at, at + text.length)));
}

describe('model actions on a selection', () => {
  it('replaces one word inline for "Короче"', () => {
    const e = open('<p>Мы согласны оплатить счёт</p><p>Второй абзац</p>');
    select(e, 'оплатить');
    const range = actionRange(e, 'shorter')!;
    expect(range).toMatchObject({ block: false, fragment: 'оплатить' });
    replaceRange(e, range, 'внести');
    expect(e.getHTML()).toBe('<p>Мы согласны внести счёт</p><p>Второй абзац</p>');
  });

  it('keeps the paragraphs of a selection across them apart in what the model reads', () => {
    const e = open('<p>Мы согласны <b>оплатить</b> счёт</p><p>Второй абзац</p>');
    // From "согласны" to the end of "Второй": past " абзац" and the paragraph's close.
    e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, 4, e.state.doc.content.size - ' абзац'.length - 1)));
    expect(actionRange(e, 'shorter')).toMatchObject({ block: false, fragment: 'согласны **оплатить** счёт\n\nВторой' });
  });

  it('takes the whole table for any action inside it and replaces it whole', () => {
    const e = open('<p>До</p>' + markdownToHtml('| Кто | Что |\n| --- | --- |\n| Илья | договор |') + '<p>После</p>');
    select(e, 'Илья');
    const range = actionRange(e, 'fix')!;
    expect(range.block).toBe(true);
    expect(range.fragment).toBe('| Кто | Что |\n| --- | --- |\n| Илья | договор |');
    replaceRange(e, range, '| Кто | Что |\n| --- | --- |\n| Илья | договор |\n| Анна | смета |');
    expect(docToMarkdown(e.getJSON() as never)).toBe('До\n\n| Кто | Что |\n| --- | --- |\n| Илья | договор |\n| Анна | смета |\n\nПосле');
  });

  it('loads streamed markdown with its blocks and reads it back', () => {
    const md = '## План\n\nИгорь, **добрый день**!\n\n- смета\n- договор\n\n> цитата';
    const e = open(markdownToHtml(md));
    expect(docToMarkdown(e.getJSON() as never)).toBe(md);
  });
});

describe('the caret in a long letter', () => {
  const paragraphs = (n: number) => Array.from({ length: n }, (_, i) => `<p>Абзац ${i + 1}</p>`).join('');
  const near = (e: Editor) => [...e.view.dom.querySelectorAll(':scope > .near')].map((p) => p.textContent);
  const press = (e: Editor, key: string, shiftKey = false) =>
    e.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, shiftKey, bubbles: true, cancelable: true }));

  it('marks the blocks within reach of the caret, following it', () => {
    editor = new Editor({ element: document.createElement('div'), extensions: [...writingExtensions(''), caretBlocks], content: paragraphs(300) });
    const e = editor;
    expect(near(e)).toEqual(Array.from({ length: caretReach + 1 }, (_, i) => `Абзац ${i + 1}`));
    select(e, 'Абзац 150');
    expect(near(e)[0]).toBe(`Абзац ${150 - caretReach}`);
    expect(near(e)).toHaveLength(2 * caretReach + 1);
    // Typing keeps them; a letter loaded anew with as many blocks is marked again.
    e.commands.insertContent('!');
    expect(near(e)).toHaveLength(2 * caretReach + 1);
    e.commands.setContent(paragraphs(300).replaceAll('Абзац', 'Пункт'));
    expect(near(e)).toHaveLength(caretReach + 1);
  });

  it('goes to the end and back to the start with Ctrl, extending the selection with Shift', () => {
    editor = new Editor({ element: document.createElement('div'), extensions: [...writingExtensions(''), caretBlocks], content: paragraphs(300) });
    const e = editor;
    press(e, 'End');
    expect(e.state.selection.head).toBe(e.state.doc.content.size - 1);
    expect(near(e).at(-1)).toBe('Абзац 300');
    press(e, 'Home', true);
    expect([e.state.selection.from, e.state.selection.to]).toEqual([1, e.state.doc.content.size - 1]);
    press(e, 'Home');
    expect(e.state.selection.empty && e.state.selection.head === 1).toBe(true);
  });
});

describe('the selection menu', () => {
  const box = { left: 100, top: 50, width: 600 };
  it.each([
    ['centred under a selection in the middle', { left: 300, bottom: 120 }, { left: 500, bottom: 140 }, box, { x: 80, y: 98, width: 440 }],
    ['kept 4 pixels from the left edge', { left: 100, bottom: 80 }, { left: 120, bottom: 80 }, box, { x: 4, y: 38, width: 440 }],
    ['kept 4 pixels from the right edge', { left: 680, bottom: 80 }, { left: 690, bottom: 80 }, box, { x: 156, y: 38, width: 440 }],
    ['narrowed in a narrow editor', { left: 150, bottom: 80 }, { left: 200, bottom: 80 }, { left: 100, top: 50, width: 300 }, { x: 4, y: 38, width: 292 }],
  ])('%s', (_name, start, end, area, want) => expect(menuPlace(start, end, area)).toEqual(want));

  /** An editor box holding the menu with its custom request box, and somewhere outside to put focus. */
  function page() {
    const root = document.createElement('div');
    root.innerHTML = '<div class="editor-box"><div class="selection-menu"><input class="custom"></div></div><input class="elsewhere">';
    document.body.append(root);
    const area = root.querySelector('.editor-box') as HTMLElement;
    area.getBoundingClientRect = () => ({ left: 100, top: 50, width: 600 }) as DOMRect;
    return { root, area, focus: (where: string) => (root.querySelector(where) as HTMLElement).focus() };
  }
  const editorWith = (empty: boolean, isFocused: boolean): MenuEditor => ({
    isFocused, state: { selection: { from: 3, to: 9, empty } }, view: { coordsAtPos: (pos) => ({ left: 300 + 20 * pos, bottom: 120 }) },
  });

  it.each([
    ['nothing selected', editorWith(true, true), false, '.elsewhere', [null], [null]],
    ['the model at work', editorWith(false, true), true, '.elsewhere', [null], [null]],
    ['a focused editor', editorWith(false, true), false, '.elsewhere', [{ x: 100, y: 78, width: 440 }], [{ x: 100, y: 78, width: 440 }]],
    ['focus gone elsewhere', editorWith(false, false), false, '.elsewhere', [], [null]],
    ['focus gone into the menu', editorWith(false, false), false, '.custom', [], []],
  ])('a selection change with %s', (_name, e, busy, focused, atOnce, nextTick) => {
    const { root, area, focus } = page();
    try {
      const set: (MenuPlace | null)[] = [];
      let check = () => {};
      placeSelectionMenu(e, area, busy, (p) => set.push(p), (f) => (check = f));
      expect(set).toEqual(atOnce);
      focus(focused);
      check();
      expect(set).toEqual(nextTick);
    } finally {
      root.remove();
    }
  });
});
