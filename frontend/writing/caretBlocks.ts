// The letter editor lets the browser skip top-level blocks off screen (see its styles), which
// it cannot move the caret through: this marks the blocks around the caret "near" so they stay
// laid out, and moves Ctrl+Home/End through the document model. Not for what blocks look like.

import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, Selection, TextSelection } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

/** Blocks kept laid out on each side of the caret: more than a page up or down of short lines. */
export const caretReach = 60;

/** The node decorations marking the top-level blocks within `caretReach` of the one holding `head`. */
function nearBlocks(doc: Parameters<typeof DecorationSet.create>[0], head: number): DecorationSet {
  const at = doc.resolve(head).index(0);
  const last = Math.min(doc.childCount, at + caretReach + 1);
  const marks: Decoration[] = [];
  let pos = 0;
  for (let i = 0; i < last; i++) {
    const size = doc.child(i).nodeSize;
    if (i >= at - caretReach) marks.push(Decoration.node(pos, pos + size, { class: 'near' }));
    pos += size;
  }
  return DecorationSet.create(doc, marks);
}

export const caretBlocks = Extension.create({
  name: 'caretBlocks',
  addProseMirrorPlugins() {
    return [new Plugin({
      key: new PluginKey('caretBlocks'),
      props: { decorations: (state) => nearBlocks(state.doc, state.selection.head) },
    })];
  },
  // The browser's own document start and end land beside a skipped block, not at the text's ends.
  addKeyboardShortcuts() {
    const to = (end: boolean, extend: boolean) => () => {
      const { state, view } = this.editor;
      const edge = end ? Selection.atEnd(state.doc) : Selection.atStart(state.doc);
      const next = extend ? TextSelection.create(state.doc, state.selection.anchor, edge.head) : edge;
      view.dispatch(state.tr.setSelection(next).scrollIntoView());
      return true;
    };
    return { 'Ctrl-Home': to(false, false), 'Ctrl-End': to(true, false), 'Shift-Ctrl-Home': to(false, true), 'Shift-Ctrl-End': to(true, true) };
  },
});
