// Height estimates of blocks drawn as placeholders before they are mounted,
// and the sizes of idle mounting batches.
import type { Node as PMNode } from "@tiptap/pm/model";

const BASE = 29.6;
const LINE_CHARS = 85;
const LINE_HEIGHT = 25.6;
const HEADING = [82, 66, 52, 54];

const windowOr900 = (h: number | undefined) => (typeof h === "number" && h > 0 ? h : 900);

/** Top-level blocks mounted at first at most: the window height (900 when unknown) / 22, rounded up, plus 24. */
export function initialBlocksFor(windowHeight: number | undefined): number {
  return Math.ceil(windowOr900(windowHeight) / 22) + 24;
}

/**
 * Estimated height the blocks mounted at first need not pass: four windows,
 * about what the count above covers on a page of ordinary paragraphs. Short
 * blocks reach the count first; tall ones (pictures, code, tables) end the
 * first batch here, so a page of them draws about the same area at first as
 * a page of paragraphs instead of the same number of blocks.
 */
export function initialHeightFor(windowHeight: number | undefined): number {
  return 4 * windowOr900(windowHeight);
}

/** The next idle batch size after a batch that took `ms`. */
export function nextBatchSize(previous: number, ms: number, topLevelCount: number): number {
  const floor = Math.max(8, Math.ceil(topLevelCount / 50));
  const scaled = Math.min(600, Math.round((previous * 4) / Math.max(ms, 0.001)));
  return Math.max(floor, scaled);
}

export const FIRST_BATCH = 24;

/** A batch of drawing aims to take about this long, layout included, so no task reaches 50 ms. */
export const BATCH_BUDGET_MS = 30;
/** The smallest batch: a batch also pays a fixed cost for the page's length, which smaller batches would only repeat. */
const MIN_BATCH = 8;

/**
 * The next batch size after a batch of `count` blocks that took `ms`: the
 * count rule above, but never more than the last batch's pace allows within
 * the time budget (on very long pages the count rule's floor alone would ask
 * for hundreds of blocks a batch).
 */
export function timeCutBatchSize(previous: number, count: number, ms: number, topLevelCount: number): number {
  const byCount = nextBatchSize(previous, ms, topLevelCount);
  if (count <= 0) return byCount;
  const byTime = Math.max(MIN_BATCH, Math.floor((count * BATCH_BUDGET_MS) / Math.max(ms, 0.001)));
  return Math.min(byCount, byTime);
}

function contentEstimate(content: PMNode, hostPageId: string | null): number {
  switch (content.type.name) {
    case "heading":
      return HEADING[Math.min(Math.max(Number(content.attrs.level ?? 1), 1), 4) - 1];
    case "callout":
      return 52;
    case "image":
      return 200;
    case "attachment":
      return 64;
    case "divider":
      return 24;
    case "bookmark":
      return content.attrs.image ? 132 : 104;
    case "database":
      return 360;
    case "dailyTasks":
      return 240;
    case "equation":
      return 60;
    case "table":
      return Math.max(BASE, 34 * content.childCount);
    case "codeBlock":
      return 50.8 + 20 * (content.textContent.split("\n").length - 1);
    case "canvasFrame":
      return !hostPageId || content.attrs.pageId === hostPageId ? 360 : 132;
    default: {
      if (!content.isTextblock) return BASE;
      const length = content.textContent.length;
      const extraLines = length > LINE_CHARS ? Math.ceil(length / LINE_CHARS) - 1 : 0;
      return BASE + extraLines * LINE_HEIGHT;
    }
  }
}

function children(container: PMNode): PMNode[] {
  const out: PMNode[] = [];
  if (container.childCount > 1) container.child(1).forEach((c) => out.push(c));
  return out;
}

/** Estimated height in pixels of a container with its children. */
export function estimateHeight(container: PMNode, hostPageId: string | null = null): number {
  const content = container.firstChild;
  if (!content) return BASE;
  const kids = children(container);
  if (content.type.name === "columnList") {
    const columns = kids.map((col) => children(col).reduce((sum, c) => sum + estimateHeight(c, hostPageId), 0));
    if (columns.length > 1) return Math.max(...columns);
    return columns.reduce((a, b) => a + b, 0);
  }
  return contentEstimate(content, hostPageId) + kids.reduce((sum, c) => sum + estimateHeight(c, hostPageId), 0);
}

/** The text a placeholder holds for find-in-page: up to 2000 characters, blocks separated by newlines. */
export function placeholderText(container: PMNode): string {
  const parts: string[] = [];
  let total = 0;
  container.descendants((node) => {
    if (total >= 2000) return false;
    if (node.isTextblock) {
      const text = node.textContent;
      if (text) {
        parts.push(text);
        total += text.length + 1;
      }
      return false;
    }
    return true;
  });
  return parts.join("\n").slice(0, 2000);
}
