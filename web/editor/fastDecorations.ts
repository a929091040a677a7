// Keeps decoration lookups cheap on long pages. When the view draws a node's
// children it asks the node's decoration set, once per child, for the inline
// decorations that reach into that child; the set answers by scanning every
// decoration at its level. Long pages carry one node decoration per
// top-level block (list numbers, collapse state, placeholders, deferred
// mounting), which makes every redraw quadratic in the number of blocks.
// Only inline decorations can reach into a child, so the scan is given just
// those, which gives the same answers.
import { DecorationSet, type Decoration } from "@tiptap/pm/view";
import type { Node as PMNode } from "@tiptap/pm/model";

type SetInternals = DecorationSet & { local: readonly Decoration[] };

const inlineOnly = new WeakMap<DecorationSet, readonly Decoration[]>();
const MIN_LOCALS = 16;
let installed = false;

export function installFastDecorationLookup(): void {
  if (installed) return;
  installed = true;
  const proto = DecorationSet.prototype as unknown as {
    forChild(this: SetInternals, offset: number, node: PMNode): unknown;
  };
  const original = proto.forChild;
  proto.forChild = function forChild(this: SetInternals, offset: number, node: PMNode) {
    const local = this.local;
    if (!local || local.length < MIN_LOCALS) return original.call(this, offset, node);
    let inline = inlineOnly.get(this);
    if (!inline) {
      inline = local.filter((d) => (d as unknown as { inline: boolean }).inline);
      inlineOnly.set(this, inline);
    }
    // The set is immutable to everyone else; the swap lasts for this call only.
    (this as { local: readonly Decoration[] }).local = inline;
    try {
      return original.call(this, offset, node);
    } finally {
      (this as { local: readonly Decoration[] }).local = local;
    }
  };
}
