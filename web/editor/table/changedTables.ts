// The table engine repairs tables after every change of the document, and
// finds the tables to check by walking every child of every node the change
// reached, comparing each with the one before: on a page of 20,000 top-level
// blocks that is 20,000 children per key. Here the children the two versions
// share at both ends of a long child list (by identity: ProseMirror shares
// every unchanged node) are passed over, and only the changed run between
// them is compared; the engine's repair runs, on the whole change, only when
// a table in that run needs one.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { EditorState, Plugin, Transaction } from "@tiptap/pm/state";
import { TableMap } from "@tiptap/pm/tables";
import { childEnds, sharedEnds } from "../fastFragments";

type Children = { content: readonly PMNode[] };
const childrenOf = (node: PMNode) => (node.content as unknown as Children).content;

/**
 * Calls `f` on the nodes of `cur` the engine's walk would check (those not
 * shared with `old`, and their descendants), each with its position, except
 * those in the unchanged ends of long child lists; stops when `f` says true.
 */
function changedNodes(old: PMNode, cur: PMNode, offset: number, f: (node: PMNode, pos: number) => boolean): boolean {
  const a = childrenOf(old);
  const b = childrenOf(cur);
  let start = 0;
  let oldEnd = a.length;
  let curEnd = b.length;
  const ends = childEnds(cur.content);
  if (ends) {
    // The ends known to be shared need no comparing.
    const known = sharedEnds(old.content, cur.content);
    if (known) start = known.prefix;
    while (start < oldEnd && start < curEnd && a[start] === b[start]) start++;
    if (known) {
      const skip = Math.min(known.suffix, oldEnd - start, curEnd - start);
      oldEnd -= skip;
      curEnd -= skip;
    }
    while (oldEnd > start && curEnd > start && a[oldEnd - 1] === b[curEnd - 1]) {
      oldEnd--;
      curEnd--;
    }
    if (start > 0) offset += ends[start - 1];
  }
  // The engine's own matching from here: each child against the next few of the old list.
  outer: for (let i = start, j = start; i < curEnd; i++) {
    const child = b[i];
    for (let scan = j, e = Math.min(oldEnd, i + 3); scan < e; scan++) {
      if (a[scan] === child) {
        j = scan + 1;
        offset += child.nodeSize;
        continue outer;
      }
    }
    if (f(child, offset)) return true;
    if (j < oldEnd && a[j].sameMarkup(child)) {
      if (changedNodes(a[j], child, offset + 1, f)) return true;
    } else {
      let stop = false;
      child.nodesBetween(0, child.content.size, (node, pos) => {
        if (stop) return false;
        stop = f(node, pos);
        return !stop;
      }, offset + 1);
      if (stop) return true;
    }
    offset += child.nodeSize;
  }
  return false;
}

/** Whether a table the change reached (between the two documents) needs the engine's repair. */
export function changedTableNeedsRepair(oldDoc: PMNode, doc: PMNode): boolean {
  return changedNodes(oldDoc, doc, 0, (node) => node.type.spec.tableRole === "table" && !!TableMap.get(node).problems);
}

/**
 * Makes the table engine's plugin look for broken tables only in what
 * changed: when none there needs a repair, its own step runs as for an
 * unchanged document (it still keeps the selection within the cells).
 */
export function withChangedTablesOnly(plugin: Plugin): Plugin {
  const spec = plugin.spec as { appendTransaction?: (trs: readonly Transaction[], oldState: EditorState, state: EditorState) => Transaction | null | undefined };
  const original = spec.appendTransaction;
  if (!original) return plugin;
  spec.appendTransaction = (trs, oldState, state) => {
    if (oldState.doc === state.doc || changedTableNeedsRepair(oldState.doc, state.doc)) return original(trs, oldState, state);
    const unchanged = Object.create(oldState, { doc: { value: state.doc } }) as EditorState;
    return original(trs, unchanged, state);
  };
  return plugin;
}
