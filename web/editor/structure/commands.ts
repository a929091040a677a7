// The block structure commands bound to Enter, Shift-Enter, Mod-Enter,
// Backspace, Delete, Tab and Shift-Tab.
import { Fragment, type Node as PMNode, type Schema } from "@tiptap/pm/model";
import { NodeSelection, TextSelection, type Command, type EditorState, type Transaction } from "@tiptap/pm/state";
import { canIndent, indentBlock, outdentBlock, canOutdent } from "./indent";
import {
  CONTINUING_LIST_TYPES,
  EMPTY_EXIT_TYPES,
  blockAround,
  blockAtPos,
  caretAt,
  caretNear,
  childList,
  contentFor,
  contentType,
  deepestLast,
  emptyParagraph,
  inColumnDirectly,
  isCode,
  isContainer,
  isFirstOfPage,
  isProseContent,
  isTextContent,
  makeContainer,
  previousSibling,
  removeBlock,
  withChildren,
  type Block,
} from "./tree";

const CODE_FENCE = /^```([A-Za-z0-9_+#-]*)$/;

/** The container whose content node is node-selected, when that content is not text. */
function nodeSelectedBlock(state: EditorState): Block | null {
  const sel = state.selection;
  if (!(sel instanceof NodeSelection)) return null;
  if (isContainer(sel.node)) return blockAtPos(state.doc, sel.from);
  if (sel.node.isTextblock || sel.node.isInline) return null;
  const $pos = sel.$from;
  return $pos.depth > 0 && isContainer($pos.parent) ? blockAtPos(state.doc, $pos.before()) : null;
}

/** The block of a caret inside a text block. */
function caretBlock(state: EditorState): Block | null {
  const { $from } = state.selection;
  if (!$from.parent.isTextblock) return null;
  const block = blockAround($from);
  return block && block.content === $from.parent ? block : null;
}

/** Inserts an empty paragraph block after a block (as its first child when it has children); caret in it. */
export function insertParagraphAfter(tr: Transaction, block: Block): Transaction {
  const schema = tr.doc.type.schema;
  const fresh = makeContainer(schema, emptyParagraph(schema));
  if (block.children) {
    const at = block.contentPos + block.content.nodeSize + 1;
    tr.insert(at, fresh);
    return caretAt(tr, at + 2);
  }
  tr.insert(block.end, fresh);
  return caretAt(tr, block.end + 2);
}

function typeForNew(block: Block): { name: string; attrs: Record<string, unknown> } {
  const name = contentType(block);
  const textAlign = block.content.attrs.textAlign ?? "left";
  if (CONTINUING_LIST_TYPES.has(name)) return { name, attrs: { textAlign } };
  return { name: "paragraph", attrs: { textAlign } };
}

function enterInText(tr: Transaction): boolean {
  const state = { doc: tr.doc, selection: tr.selection } as EditorState;
  const block = caretBlock(state);
  if (!block) return false;
  const schema = tr.doc.type.schema;
  const { $from } = tr.selection;
  const offset = $from.parentOffset;
  const content = block.content;
  const name = content.type.name;
  const textEnd = block.contentPos + content.nodeSize - 1;

  if (isCode(content)) {
    const text = content.textContent;
    if (offset === content.content.size && text.endsWith("\n\n")) {
      tr.delete(textEnd - 2, textEnd);
      const after = blockAtPos(tr.doc, block.pos)!;
      insertParagraphAfter(tr, after);
      return true;
    }
    tr.insertText("\n");
    return true;
  }

  const fence = name === "paragraph" && offset === content.content.size ? CODE_FENCE.exec(content.textContent) : null;
  if (fence) {
    tr.delete(block.contentPos + 1, textEnd);
    tr.setNodeMarkup(block.contentPos, schema.nodes.codeBlock, { language: fence[1] === "" ? null : fence[1] });
    caretAt(tr, block.contentPos + 1);
    return true;
  }

  if (content.content.size === 0 && EMPTY_EXIT_TYPES.has(name)) {
    if (canOutdent(block) && outdentBlock(tr, block) !== null) return true;
    tr.setNodeMarkup(block.contentPos, schema.nodes.paragraph, { textAlign: content.attrs.textAlign ?? "left" });
    return true;
  }

  const fresh = typeForNew(block);
  const containerAttrs = { textColor: block.container.attrs.textColor, backgroundColor: block.container.attrs.backgroundColor };
  if (offset === 0 && content.content.size > 0) {
    const empty = schema.nodes[fresh.name].create(fresh.attrs);
    tr.insert(block.pos, makeContainer(schema, empty, [], containerAttrs));
    return true;
  }

  // Split: the text after the caret moves into a new block.
  const rest = content.content.cut(offset);
  const marks = tr.storedMarks ?? $from.marks();
  tr.delete($from.pos, textEnd);
  const moved = schema.nodes[fresh.name].create(fresh.attrs, rest);
  const container = makeContainer(schema, moved, [], containerAttrs);
  // The content now ends at the caret: its child group (or the container's end) follows.
  const insertAt = $from.pos + 2;
  tr.insert(insertAt, container);
  caretAt(tr, insertAt + 2);
  if (marks.length > 0 && rest.size === 0) tr.setStoredMarks(marks);
  return true;
}

export const enterCommand: Command = (state, dispatch) => {
  const tr = state.tr;
  const selected = nodeSelectedBlock(state);
  if (selected) {
    if (isTextContent(selected.content)) return false;
    insertParagraphAfter(tr, selected);
    dispatch?.(tr.scrollIntoView());
    return true;
  }
  if (!state.selection.$from.parent.isTextblock) return false;
  if (!state.selection.empty) tr.deleteSelection();
  if (!enterInText(tr)) return false;
  dispatch?.(tr.scrollIntoView());
  return true;
};

export const shiftEnterCommand: Command = (state, dispatch) => {
  const { $from } = state.selection;
  if (!$from.parent.isTextblock) return false;
  const tr = state.tr;
  if (isCode($from.parent)) tr.insertText("\n");
  else tr.replaceSelectionWith(state.schema.nodes.hardBreak.create(), false);
  dispatch?.(tr.scrollIntoView());
  return true;
};

export const modEnterCommand: Command = (state, dispatch) => {
  const block = caretBlock(state);
  if (!block || !isCode(block.content)) return false;
  const tr = state.tr;
  insertParagraphAfter(tr, block);
  dispatch?.(tr.scrollIntoView());
  return true;
};

/** Removes a whole column whose only block is an empty paragraph; a layout left with one column is unwrapped. */
function removeColumn(tr: Transaction, block: Block): boolean {
  if (block.parentPos === null) return false;
  const column = blockAtPos(tr.doc, block.parentPos);
  if (!column || column.parentPos === null) return false;
  const layout = blockAtPos(tr.doc, column.parentPos);
  if (!layout) return false;
  const schema = tr.doc.type.schema;
  const columns = childList(layout.container).filter((_c, i) => i !== column.index);
  if (columns.length >= 2) {
    tr.replaceWith(layout.pos, layout.end, withChildren(schema, layout.container, columns));
  } else if (columns.length === 1) {
    tr.replaceWith(layout.pos, layout.end, Fragment.fromArray(childList(columns[0])));
  } else {
    removeBlock(tr, layout, false);
  }
  caretNear(tr, tr.mapping.map(layout.pos), -1);
  return true;
}

export const backspaceCommand: Command = (state, dispatch) => {
  const tr = state.tr;
  const selected = nodeSelectedBlock(state);
  if (selected) {
    const at = removeBlock(tr, selected, true);
    caretNear(tr, at, -1);
    dispatch?.(tr.scrollIntoView());
    return true;
  }
  const sel = state.selection;
  if (!sel.empty || !sel.$from.parent.isTextblock || sel.$from.parentOffset !== 0) return false;
  const block = caretBlock(state);
  if (!block) return false;
  const schema = state.schema;
  const content = block.content;
  const done = () => {
    dispatch?.(tr.scrollIntoView());
    return true;
  };

  if (content.type.name !== "paragraph") {
    if (isCode(content)) {
      tr.setNodeMarkup(block.contentPos, schema.nodes.paragraph, { textAlign: "left" });
    } else {
      tr.setNodeMarkup(block.contentPos, schema.nodes.paragraph, { textAlign: content.attrs.textAlign ?? "left" });
    }
    return done();
  }
  if (inColumnDirectly(block) && block.index === 0) {
    if (content.content.size === 0 && !block.children && block.group.childCount === 1 && removeColumn(tr, block)) return done();
    return true;
  }
  if (block.parent && !inColumnDirectly(block)) {
    const offset = sel.from - block.pos;
    const pos = outdentBlock(tr, block);
    if (pos !== null) caretAt(tr, pos + offset);
    return done();
  }
  if (isFirstOfPage(block)) return true;
  const prev = previousSibling(state.doc, block);
  if (!prev) return true;
  const { block: target, crossedColumns } = deepestLast(state.doc, prev);
  const isEmpty = content.content.size === 0;
  if (crossedColumns) {
    if (!isEmpty || block.children) return true;
    tr.delete(block.pos, block.end);
    if (isTextContent(target.content)) caretAt(tr, target.contentPos + target.content.nodeSize - 1);
    else tr.setSelection(NodeSelection.create(tr.doc, target.contentPos));
    return done();
  }
  if (!isTextContent(target.content)) {
    if (isEmpty && !block.children) tr.delete(block.pos, block.end);
    tr.setSelection(NodeSelection.create(tr.doc, target.contentPos));
    return done();
  }
  // Merge into the target: text appended, children moved under it.
  const joint = target.contentPos + 1 + target.content.content.size;
  const inline = contentFor(schema, target.content, content.content);
  const mergedContent = target.content.copy(target.content.content.append(inline));
  const merged = rebuild(schema, target.container, mergedContent, [...childList(target.container), ...childList(block.container)]);
  removeBlock(tr, block, false);
  tr.replaceWith(target.pos, target.end, merged);
  caretAt(tr, joint);
  return done();
};

/** The block after a block for a forward delete, or "edge" at the edge of a column. */
function nextForDelete(doc: PMNode, block: Block): Block | "edge" | null {
  if (block.children) return blockAtPos(doc, block.contentPos + block.content.nodeSize + 1);
  let current: Block | null = block;
  while (current) {
    if (current.index < current.group.childCount - 1) return blockAtPos(doc, current.end);
    if (inColumnDirectly(current)) return "edge";
    if (current.parentPos === null) break;
    current = blockAtPos(doc, current.parentPos);
  }
  if (!current) return null;
  // The first block of the next top-level group.
  const groupEnd = current.groupPos + current.group.nodeSize;
  if (groupEnd >= doc.content.size) return null;
  return blockAtPos(doc, groupEnd + 1);
}

function firstTextPos(doc: PMNode, from: number, to: number): number | null {
  let found: number | null = null;
  doc.nodesBetween(from, to, (node, pos) => {
    if (found !== null) return false;
    if (node.isTextblock) {
      found = pos + 1;
      return false;
    }
    return true;
  });
  return found;
}

export const deleteCommand: Command = (state, dispatch) => {
  const sel = state.selection;
  if (!sel.empty || !sel.$from.parent.isTextblock || sel.$from.parentOffset !== sel.$from.parent.content.size) return false;
  const block = caretBlock(state);
  if (!block) return false;
  const next = nextForDelete(state.doc, block);
  if (next === null || next === "edge") return true;
  const tr = state.tr;
  const schema = state.schema;
  const isEmpty = block.content.content.size === 0;
  const done = () => {
    dispatch?.(tr.scrollIntoView());
    return true;
  };
  if (contentType(next) === "columnList") {
    if (!isEmpty || block.children || block.content.type.name !== "paragraph") return true;
    const text = firstTextPos(state.doc, next.pos, next.end);
    tr.delete(block.pos, block.end);
    if (text !== null) caretAt(tr, tr.mapping.map(text));
    return done();
  }
  if (!isTextContent(next.content)) {
    if (!isEmpty || block.children) return true;
    tr.delete(block.pos, block.end);
    tr.setSelection(NodeSelection.create(tr.doc, tr.mapping.map(next.contentPos)));
    return done();
  }
  // Merge the next block into this one.
  const caret = sel.from;
  const inline = contentFor(schema, block.content, next.content.content);
  const mergedContent = block.content.copy(block.content.content.append(inline));
  const nextKids = childList(next.container);
  if (next.parentPos === block.pos) {
    const kids = childList(block.container);
    kids.splice(0, 1, ...nextKids);
    tr.replaceWith(block.pos, block.end, rebuild(schema, block.container, mergedContent, kids));
  } else {
    removeBlock(tr, next, false);
    tr.replaceWith(block.pos, block.end, rebuild(schema, block.container, mergedContent, [...childList(block.container), ...nextKids]));
  }
  caretAt(tr, caret);
  return done();
};

function rebuild(schema: Schema, container: PMNode, content: PMNode, kids: readonly PMNode[]): PMNode {
  const parts: PMNode[] = [content];
  if (kids.length > 0) parts.push(schema.nodes.blockGroup.create(null, kids));
  return container.type.create(container.attrs, parts, container.marks);
}

export const tabCommand: Command = (state, dispatch) => {
  const { $from } = state.selection;
  if (isCode($from.parent)) {
    dispatch?.(state.tr.insertText("  "));
    return true;
  }
  const block = blockAround($from);
  if (!block) return true;
  if (!canIndent(state.doc, block)) return true;
  const tr = state.tr;
  const offset = state.selection.from - block.pos;
  const headOffset = state.selection.to - block.pos;
  const pos = indentBlock(tr, block);
  if (pos !== null) restoreSelection(tr, state, pos, offset, headOffset);
  dispatch?.(tr);
  return true;
};

export const shiftTabCommand: Command = (state, dispatch) => {
  const block = blockAround(state.selection.$from);
  if (!block || !canOutdent(block)) return true;
  const tr = state.tr;
  const offset = state.selection.from - block.pos;
  const headOffset = state.selection.to - block.pos;
  const pos = outdentBlock(tr, block);
  if (pos !== null) restoreSelection(tr, state, pos, offset, headOffset);
  dispatch?.(tr);
  return true;
};

function restoreSelection(tr: Transaction, state: EditorState, pos: number, from: number, to: number): void {
  if (state.selection instanceof NodeSelection) {
    tr.setSelection(NodeSelection.create(tr.doc, pos + from));
    return;
  }
  tr.setSelection(TextSelection.create(tr.doc, pos + from, pos + to));
}

/** The page's last block, descending into the last column of a trailing layout. */
export function lastPageBlock(doc: PMNode): Block | null {
  const group = doc.lastChild;
  if (!group || group.childCount === 0) return null;
  const last = blockAtPos(doc, doc.content.size - 1 - group.lastChild!.nodeSize);
  if (!last) return null;
  if (contentType(last) !== "columnList") return last;
  return deepestLast(doc, last).block;
}

/** Appends an empty paragraph when the page does not end in a text block other than code; returns its text position. */
export function ensureTrailingParagraph(tr: Transaction): number | null {
  const last = lastPageBlock(tr.doc);
  if (last && isProseContent(last.content)) return null;
  const schema = tr.doc.type.schema;
  const end = tr.doc.content.size - 1;
  tr.insert(end, makeContainer(schema, emptyParagraph(schema)));
  return end + 2;
}

/** ArrowDown on the node-selected last block: add the trailing paragraph and move into it. */
export const arrowDownTrailing: Command = (state, dispatch) => {
  const selected = nodeSelectedBlock(state);
  if (!selected) return false;
  const last = lastPageBlock(state.doc);
  if (!last || last.pos !== selected.pos) return false;
  const tr = state.tr;
  const at = ensureTrailingParagraph(tr);
  if (at === null) return false;
  caretAt(tr, at);
  dispatch?.(tr.scrollIntoView());
  return true;
};
