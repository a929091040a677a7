// Short lists of what changed between two versions of a page body.
import { blockOf, childrenOf, containerId } from "@/content/blocks/tree";
import type { JsonNode } from "@/content/blocks/types";
import type { ChangeStep } from "./types";

interface Keyed {
  id: string;
  key: string;
}

function finish(removes: ChangeStep[], inserted: string[], changed: string[]): ChangeStep[] {
  const steps = removes.filter((s) => s.blocks.length > 0);
  if (inserted.length > 0) steps.push({ k: "insert", blocks: inserted });
  if (changed.length > 0) steps.push({ k: "change", blocks: changed });
  return steps;
}

function topContainers(tree: JsonNode): JsonNode[] {
  const out: JsonNode[] = [];
  for (const group of tree.content ?? []) if (group.type === "blockGroup") out.push(...(group.content ?? []));
  return out;
}

/** Every block with an id, depth first, keyed by its own attributes and content node. */
function listById(tree: JsonNode): Keyed[] {
  const out: Keyed[] = [];
  const walk = (containers: readonly JsonNode[]): void => {
    for (const c of containers) {
      const id = containerId(c);
      if (id !== null) out.push({ id, key: JSON.stringify([c.attrs ?? {}, blockOf(c) ?? null]) });
      walk(childrenOf(c));
    }
  };
  walk(topContainers(tree));
  return out;
}

/** Changes by block identity: which ids left, arrived, or hold something else now. */
export function changesById(before: JsonNode, after: JsonNode): ChangeStep[] {
  const oldList = listById(before);
  const newList = listById(after);
  const newKeys = new Map(newList.map((b) => [b.id, b.key]));
  const oldKeys = new Map(oldList.map((b) => [b.id, b.key]));
  const removes: ChangeStep[] = [];
  let anchor: string | null = null;
  let run: string[] = [];
  const close = (): void => {
    if (run.length > 0) removes.push({ k: "remove", blocks: run, after: anchor });
    run = [];
  };
  for (const b of oldList) {
    if (newKeys.has(b.id)) {
      close();
      anchor = b.id;
    } else {
      run.push(b.id);
    }
  }
  close();
  const inserted = newList.filter((b) => !oldKeys.has(b.id)).map((b) => b.id);
  const changed = newList.filter((b) => oldKeys.has(b.id) && oldKeys.get(b.id) !== b.key).map((b) => b.id);
  return finish(removes, inserted, changed);
}

/** The block's content with the block ids taken out, as comparable text. */
function contentKey(container: JsonNode): string {
  const strip = (n: JsonNode): unknown => {
    const out: Record<string, unknown> = { ...n };
    if (n.type === "blockContainer" && n.attrs) {
      const { id: _id, ...rest } = n.attrs;
      out.attrs = rest;
    }
    if (n.content) out.content = n.content.map(strip);
    return out;
  };
  return JSON.stringify(strip(container));
}

/** Above this many cells the common-subsequence table is not built. */
const MAX_LCS_CELLS = 4_000_000;

/** Matched index pairs of a longest common subsequence, or null when too large. */
function commonPairs(a: readonly string[], b: readonly string[]): [number, number][] | null {
  const n = a.length;
  const m = b.length;
  if (n * m > MAX_LCS_CELLS) return null;
  const w = m + 1;
  const table = new Uint32Array((n + 1) * w);
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      table[i * w + j] = a[i] === b[j] ? table[(i + 1) * w + j + 1] + 1 : Math.max(table[(i + 1) * w + j], table[i * w + j + 1]);
    }
  }
  const pairs: [number, number][] = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (a[i] === b[j]) {
      pairs.push([i, j]);
      i++;
      j++;
    } else if (table[(i + 1) * w + j] >= table[i * w + j + 1]) {
      i++;
    } else {
      j++;
    }
  }
  return pairs;
}

/** Changes by content of the top-level blocks, for a body that was rewritten as a whole. */
export function changesByContent(before: JsonNode, after: JsonNode): ChangeStep[] {
  const olds = topContainers(before);
  const news = topContainers(after);
  const pairs = commonPairs(olds.map(contentKey), news.map(contentKey));
  const ids = (list: readonly JsonNode[]): string[] => list.map(containerId).filter((id): id is string => id !== null);
  if (!pairs) return olds.length > 0 && news.length > 0 ? finish([], [], ids(news)) : [];
  const removes: ChangeStep[] = [];
  const inserted: string[] = [];
  const changed: string[] = [];
  let lastMatched: string | null = null;
  let oi = 0;
  let ni = 0;
  const stretch = (oEnd: number, nEnd: number): void => {
    const o = olds.slice(oi, oEnd);
    const nw = news.slice(ni, nEnd);
    const paired = Math.min(o.length, nw.length);
    changed.push(...ids(nw.slice(0, paired)));
    inserted.push(...ids(nw.slice(paired)));
    if (o.length > paired) {
      const newIds = ids(nw);
      removes.push({ k: "remove", blocks: ids(o.slice(paired)), after: newIds.length > 0 ? newIds[newIds.length - 1] : lastMatched });
    }
  };
  for (const [i, j] of pairs) {
    stretch(i, j);
    lastMatched = containerId(news[j]) ?? lastMatched;
    oi = i + 1;
    ni = j + 1;
  }
  stretch(olds.length, news.length);
  return finish(removes, inserted, changed);
}
