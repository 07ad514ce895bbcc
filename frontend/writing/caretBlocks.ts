// The letter editor lets the browser skip top-level blocks off screen (see its styles), which
// it cannot move the caret through: this marks the blocks around the caret "near" so they stay
// laid out, and moves Ctrl+Home/End through the document model. Not for what blocks look like.

import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, Selection, TextSelection } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

/** Blocks kept laid out on each side of the caret: more than a page up or down of short lines. */
export const caretReach = 60;
/** How far the caret may move before the marks are laid anew; between, they only follow the edits. */
const drift = 10;

type Doc = Parameters<typeof DecorationSet.create>[0];
interface Near { at: number; blocks: number; set: DecorationSet }

/** The node decorations marking the top-level blocks within `caretReach` of the one holding `head`. */
function nearBlocks(doc: Doc, head: number): Near {
  const at = doc.resolve(head).index(0);
  const last = Math.min(doc.childCount, at + caretReach + 1);
  const marks: Decoration[] = [];
  let pos = 0;
  for (let i = 0; i < last; i++) {
    const size = doc.child(i).nodeSize;
    if (i >= at - caretReach) marks.push(Decoration.node(pos, pos + size, { class: 'near' }));
    pos += size;
  }
  return { at, blocks: doc.childCount, set: DecorationSet.create(doc, marks) };
}

const key = new PluginKey<Near>('caretBlocks');

export const caretBlocks = Extension.create({
  name: 'caretBlocks',
  addProseMirrorPlugins() {
    return [new Plugin<Near>({
      key,
      // Laying the marks anew walks every block once per mark, too much for each key of a long letter.
      state: {
        init: (_, state) => nearBlocks(state.doc, state.selection.head),
        apply(tr, near, _old, state) {
          const moved = Math.abs(state.doc.resolve(state.selection.head).index(0) - near.at) > drift;
          if (moved || state.doc.childCount !== near.blocks) return nearBlocks(state.doc, state.selection.head);
          if (!tr.docChanged) return near;
          // A block replaced whole (a streamed draft loads the letter anew) loses its mark.
          const set = near.set.map(tr.mapping, tr.doc);
          return set.find().length === near.set.find().length ? { ...near, set } : nearBlocks(state.doc, state.selection.head);
        },
      },
      props: { decorations: (state) => key.getState(state)?.set },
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
