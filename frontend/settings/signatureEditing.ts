// The signature editor's document: what a signature may hold (marks, colour and size,
// centred paragraphs, tables, block pictures), and the forms it leaves the editor in —
// HTML that mail programs lay out as shown, and plain text. The toolbar is the editor's.

import { Extension, Mark, mergeAttributes, type Extensions } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { TableKit } from '@tiptap/extension-table';
import Placeholder from '@tiptap/extension-placeholder';
import Image from '@tiptap/extension-image';

export const signatureColors = ['#1d1d24', '#6b6b7b', '#7c3aed', '#2563eb', '#059669', '#ff613b', '#d97706', '#be123c'] as const;
export const signatureSizes: readonly { value: string; label: string }[] = [
  { value: '12px', label: 'Мелкий' }, { value: '', label: 'Обычный' }, { value: '16px', label: 'Крупнее' }, { value: '19px', label: 'Крупный' },
];
export const pictureWidths = [32, 56, 96, 140, 200] as const;
/** A new picture's width when it is wider; a logo larger than this crowds the letter. */
export const newPictureWidth = 120;

/** One declaration of an inline style, as written (colours stay "#7c3aed", not rgb()). */
function styleValue(el: HTMLElement, property: string): string | null {
  const m = new RegExp('(?:^|;)\\s*' + property + '\\s*:\\s*([^;]+)', 'i').exec(el.getAttribute('style') ?? '');
  return m ? m[1].trim() : null;
}

function readTextStyle(el: HTMLElement): { color: string | null; fontSize: string | null } | false {
  const color = styleValue(el, 'color'), fontSize = styleValue(el, 'font-size');
  return color || fontSize ? { color, fontSize } : false;
}

/**
 * Text colour and size as one mark. The layouts put them on bold names too, so the mark is
 * also read from strong, em and link elements, ahead of and without taking them from their
 * own marks.
 */
const textStyle = Mark.create({
  name: 'textStyle',
  addAttributes() {
    return { color: { default: null, rendered: false }, fontSize: { default: null, rendered: false } };
  },
  parseHTML() {
    return [
      { tag: 'span', getAttrs: (el) => readTextStyle(el as HTMLElement) },
      ...['strong', 'b', 'em', 'i', 'u', 'a'].map((tag) => ({ tag, priority: 60, consuming: false, getAttrs: (el: HTMLElement | string) => readTextStyle(el as HTMLElement) })),
    ];
  },
  renderHTML({ mark, HTMLAttributes }) {
    const style = [mark.attrs.color && 'color:' + mark.attrs.color, mark.attrs.fontSize && 'font-size:' + mark.attrs.fontSize].filter(Boolean).join(';');
    return ['span', mergeAttributes(HTMLAttributes, style ? { style } : {}), 0];
  },
});

/** Left (no attribute) or centred paragraphs. */
const paragraphAlign = Extension.create({
  name: 'paragraphAlign',
  addGlobalAttributes() {
    return [{
      types: ['paragraph'],
      attributes: {
        textAlign: {
          default: null,
          parseHTML: (el) => (styleValue(el, 'text-align') === 'center' ? 'center' : null),
          renderHTML: (attrs) => (attrs.textAlign === 'center' ? { style: 'text-align:center' } : {}),
        },
      },
    }];
  },
});

export function signatureExtensions(placeholder: string): Extensions {
  return [
    StarterKit.configure({
      heading: false, code: false, codeBlock: false, blockquote: false, bulletList: false, orderedList: false, listItem: false,
      listKeymap: false, horizontalRule: false, strike: false,
      link: { openOnClick: false, autolink: true },
    }),
    TableKit.configure({ table: { resizable: false } }),
    Image.configure({ inline: false, allowBase64: true, resize: { enabled: true, minWidth: 24, alwaysPreserveAspectRatio: true } }),
    textStyle,
    paragraphAlign,
    Placeholder.configure({ placeholder }),
  ];
}

const tableStyle = 'border-collapse:collapse;border:0';
const cellStyle = 'vertical-align:middle;padding:0 14px 0 0;border:0';

/** The editor's HTML made to look the same in mail programs that ignore style sheets. */
export function signatureHtmlForMail(html: string): string {
  const box = document.createElement('div');
  box.innerHTML = html;
  for (const g of box.querySelectorAll('colgroup')) g.remove();
  for (const t of box.querySelectorAll('table')) {
    t.setAttribute('cellpadding', '0');
    t.setAttribute('cellspacing', '0');
    t.setAttribute('border', '0');
    t.setAttribute('style', tableStyle);
  }
  for (const c of box.querySelectorAll('td, th')) {
    for (const a of ['colspan', 'rowspan', 'colwidth']) c.removeAttribute(a);
    c.setAttribute('style', cellStyle);
  }
  for (const p of box.querySelectorAll('p')) {
    const own = p.getAttribute('style') ?? '';
    p.setAttribute('style', own + (own && !own.trim().endsWith(';') ? ';' : '') + 'margin:0 0 6px');
  }
  for (const img of box.querySelectorAll('img')) {
    img.removeAttribute('height');
    const width = img.getAttribute('width');
    img.setAttribute('style', 'border:0;display:block;' + (width ? 'width:' + width + 'px;' : '') + 'height:auto;margin:4px 0');
  }
  return box.innerHTML;
}

/** The plain form: blocks on their own lines, at most one blank line between them. */
export const signatureTextOf = (text: string): string => text.replace(/\n{3,}/g, '\n\n').trim();
