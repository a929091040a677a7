// Whether a transaction changed the block structure. A transaction that only
// replaces inline content inside text blocks that stay non-empty (or only
// changes marks) leaves structure-derived decorations valid after mapping.
import type { Transaction } from "@tiptap/pm/state";
import { AddMarkStep, RemoveMarkStep, ReplaceStep } from "@tiptap/pm/transform";

export function changesStructure(tr: Transaction): boolean {
  if (!tr.docChanged) return false;
  for (let i = 0; i < tr.steps.length; i++) {
    const step = tr.steps[i];
    if (step instanceof AddMarkStep || step instanceof RemoveMarkStep) continue;
    if (!(step instanceof ReplaceStep)) return true;
    const before = tr.docs[i];
    const after = i + 1 < tr.docs.length ? tr.docs[i + 1] : tr.doc;
    if (step.slice.openStart !== step.slice.openEnd) return true;
    const $from = before.resolve(step.from);
    const $to = before.resolve(step.to);
    if (!$from.parent.isTextblock || $from.parent !== $to.parent) return true;
    if (step.slice.openStart > 0) return true;
    let inlineOnly = true;
    step.slice.content.forEach((n) => {
      if (!n.isInline) inlineOnly = false;
    });
    if (!inlineOnly) return true;
    if ($from.parent.content.size === 0) return true;
    const $after = after.resolve(step.from);
    if (!$after.parent.isTextblock || $after.parent.content.size === 0) return true;
  }
  return false;
}
