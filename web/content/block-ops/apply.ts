// Applies a checked operation list to a page document in one transaction.
import type * as Y from "yjs";
import { LOCAL } from "@/content/origins";
import { seedEmptyPage } from "@/content/blocks/pageContent";
import { CONTENT_FIELD, yDocToTree } from "@/content/blocks/ydoc";
import { idsBelow } from "./tree-index";
import { validateOps, type Plan, type PlanStep } from "./validate";
import {
  childGroup,
  contentOf,
  encodeContainers,
  encodeInline,
  findContainer,
  isEmptyParagraphContainer,
  removeContainer,
  topGroups,
  type YPlace,
} from "./ytree";
import type { BlockOpsOptions, BlockOpsResult } from "./types";

function need(fragment: Y.XmlFragment, id: string): YPlace {
  const place = findContainer(fragment, id);
  // Validation found every named block; only a broken document gets here.
  if (!place) throw new Error(`Block ${id} disappeared while editing`);
  return place;
}

function applyStep(fragment: Y.XmlFragment, step: PlanStep, plan: Plan): string[] {
  switch (step.kind) {
    case "insert": {
      const elements = encodeContainers(step.blocks);
      if (step.at === "start" || step.at === "end") {
        const groups = topGroups(fragment);
        const group = step.at === "start" ? groups[0] : groups[groups.length - 1];
        if (!group) throw new Error("The page has no block group");
        const only = group.length === 1 ? group.get(0) : null;
        if (
          only &&
          isEmptyParagraphContainer(only as Y.XmlElement) &&
          !plan.referenced.has(String((only as Y.XmlElement).getAttribute("id")))
        ) {
          group.delete(0, 1);
        }
        group.insert(step.at === "start" ? 0 : group.length, elements);
      } else {
        const place = need(fragment, step.at.after);
        place.group.insert(place.index + 1, elements);
      }
      return idsBelow(step.blocks);
    }
    case "replace": {
      const place = need(fragment, step.id);
      place.group.delete(place.index, 1);
      place.group.insert(place.index, encodeContainers(step.blocks));
      return idsBelow(step.blocks);
    }
    case "delete":
      removeContainer(fragment, need(fragment, step.id));
      return [];
    case "check":
      contentOf(need(fragment, step.id).container)?.setAttribute("checked", step.checked as unknown as string);
      return [];
    case "setText": {
      const block = contentOf(need(fragment, step.id).container);
      if (block) {
        if (block.length > 0) block.delete(0, block.length);
        const inline = encodeInline(step.inline);
        if (inline.length > 0) block.insert(0, inline);
      }
      return [];
    }
  }
}

/** Removes columns and column layouts among `ids` that are left without blocks. */
function tidyLayouts(fragment: Y.XmlFragment, ids: ReadonlySet<string>): void {
  let changed = true;
  while (changed) {
    changed = false;
    for (const id of ids) {
      const place = findContainer(fragment, id);
      if (!place) continue;
      const type = contentOf(place.container)?.nodeName;
      if (type !== "column" && type !== "columnList") continue;
      const kids = childGroup(place.container);
      if (kids && kids.length > 0) continue;
      removeContainer(fragment, place);
      changed = true;
    }
  }
}

/**
 * Checks every operation against the page's tree, then applies them all in one
 * transaction. Throws `BlockEditError` without touching the page when any
 * operation is refused.
 */
export function applyBlockOps(
  doc: Y.Doc,
  ops: unknown,
  options: BlockOpsOptions = {},
  field: string = CONTENT_FIELD,
): BlockOpsResult {
  const plan = validateOps(yDocToTree(doc, field), ops, options);
  seedEmptyPage(doc, field);
  const fragment = doc.getXmlFragment(field);
  const newBlockIds: string[][] = [];
  doc.transact(() => {
    for (const step of plan.steps) newBlockIds.push(applyStep(fragment, step, plan));
    tidyLayouts(fragment, plan.layouts);
  }, options.origin ?? LOCAL);
  return { applied: plan.steps.length, newBlockIds };
}
