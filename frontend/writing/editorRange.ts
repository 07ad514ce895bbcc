// The part of a rich-text document a model action works on and how its answer goes back:
// a selection inside a paragraph is replaced inline, one touching a table (or a list or
// table action) takes whole top-level blocks. Shared by the letter and summary editors.

import { Editor, type Extensions } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { TableKit } from '@tiptap/extension-table';
import Placeholder from '@tiptap/extension-placeholder';
import Image from '@tiptap/extension-image';
import { CellSelection } from '@tiptap/pm/tables';
import { Extension } from '@tiptap/core';
import { docToMarkdown, markdownToHtml } from '../mail/markdown';
import { promptDialog } from '../client/dialogs';

/** Undo and redo also under the Russian layout's letter on the Z key. */
const russianUndo = Extension.create({
  name: 'russianUndo',
  addKeyboardShortcuts() {
    return {
      'Mod-я': () => this.editor.commands.undo(),
      'Shift-Mod-я': () => this.editor.commands.redo(),
      'Mod-Я': () => this.editor.commands.redo(),
    };
  },
});

/** The editor set-up of letters and summaries: headings 2–3, no code, tables without resizing, links not opened by a click. */
export function writingExtensions(placeholder: string, pictures = false): Extensions {
  return [
    StarterKit.configure({
      heading: { levels: [2, 3] }, code: false, codeBlock: false, horizontalRule: false, underline: false,
      link: { openOnClick: false, autolink: true },
    }),
    TableKit.configure({ table: { resizable: false } }),
    Placeholder.configure({ placeholder }),
    russianUndo,
    ...(pictures ? [Image.configure({ inline: true, allowBase64: true })] : []),
  ];
}

export interface ActionRange {
  from: number;
  to: number;
  /** Whole top-level blocks: the answer replaces them as blocks. */
  block: boolean;
  fragment: string;
}

/** The range and text a model action takes from the current selection; null when it is empty. */
export function actionRange(editor: Editor, action: string): ActionRange | null {
  const { state } = editor;
  const sel = state.selection;
  let { from, to } = sel;
  const inTable = (pos: number) => {
    const $p = state.doc.resolve(pos);
    for (let d = $p.depth; d > 0; d--) if ($p.node(d).type.name === 'table') return true;
    return false;
  };
  const block = sel instanceof CellSelection || action === 'list' || action === 'table' || inTable(from) || inTable(to);
  if (block) {
    const $from = state.doc.resolve(from), $to = state.doc.resolve(to);
    if ($from.depth === 0 || $to.depth === 0) { from = 0; to = state.doc.content.size; }
    else { from = $from.before(1); to = $to.after(1); }
  }
  // Within one paragraph the slice is inline text; across blocks it keeps them apart, so the
  // model does not read the end of one paragraph run into the start of the next.
  const $from = state.doc.resolve(from), $to = state.doc.resolve(to);
  const inline = !block && $from.sameParent($to) && $from.parent.isTextblock;
  const content = inline
    ? [{ type: 'paragraph', content: ($from.parent.slice($from.parentOffset, $to.parentOffset).content.toJSON() as unknown[]) ?? [] }]
    : ((state.doc.slice(from, to).content.toJSON() as unknown[]) ?? []);
  let fragment = '';
  try {
    fragment = docToMarkdown({ type: 'doc', content } as never);
  } catch { fragment = ''; }
  if (!fragment.trim()) fragment = state.doc.textBetween(from, to, '\n');
  return fragment.trim() ? { from, to, block, fragment } : null;
}

/** Puts the model's markdown in place of the range: inline when it was no block range and the answer is one paragraph. */
export function replaceRange(editor: Editor, range: { from: number; to: number; block: boolean }, markdown: string): void {
  let html = markdownToHtml(markdown);
  const single = /^<p>((?:(?!<\/?p>).)*)<\/p>$/s.exec(html);
  if (!range.block && single) html = single[1];
  editor.chain().focus().insertContentAt({ from: range.from, to: range.to }, html).run();
}

/** A formatting button of a toolbar or the selection menu; a link is asked for in the shared prompt. */
export async function applyFormat(editor: Editor, kind: string): Promise<void> {
  const c = editor.chain().focus();
  if (kind === 'bold') c.toggleBold().run();
  else if (kind === 'italic') c.toggleItalic().run();
  else if (kind === 'strike') c.toggleStrike().run();
  else if (kind === 'bullet') c.toggleBulletList().run();
  else if (kind === 'ordered') c.toggleOrderedList().run();
  else if (kind === 'quote') c.toggleBlockquote().run();
  else if (kind === 'link') {
    const { from, to } = editor.state.selection;
    const href = await promptDialog('Ссылка', (editor.getAttributes('link').href as string) ?? 'https://');
    if (href === null) return;
    const back = editor.chain().focus().setTextSelection({ from, to });
    if (href.trim()) back.extendMarkRange('link').setLink({ href: href.trim() }).run(); else back.unsetLink().run();
  }
}
