// Agent activity records: what an agent just changed on a page or canvas, so
// every open view of it can play the change. Read with bounds, compacted to fit.

export type ActivityStep =
  | { k: "add" | "move" | "resize" | "style" | "text" | "connect" | "arrange"; ids: string[] }
  | { k: "delete"; ids: string[]; rects: number[][] }
  | { k: "insert" | "change"; blocks: string[] }
  | { k: "remove"; blocks: string[]; after: string | null };

export interface AgentActivityRecord {
  v: 1;
  t: "agent-activity";
  key: string;
  label: string;
  steps: ActivityStep[];
}

export const MAX_STEPS = 64;
export const MAX_WEIGHT = 200;
export const MAX_RECORD_CHARS = 8192;
export const MAX_RECORD_BYTES = 8192;
export const ASSISTANT_LABEL = "Norvane AI";

const ID_KINDS = new Set(["add", "move", "resize", "style", "text", "connect", "arrange"]);
const validId = (v: unknown): v is string => typeof v === "string" && v.length >= 1 && v.length <= 64;
const validRect = (v: unknown): v is number[] =>
  Array.isArray(v) && v.length === 4 && v.every((n) => typeof n === "number" && Number.isFinite(n)) && v[2] >= 0 && v[3] >= 0;

export function stepWeight(s: ActivityStep): number {
  if (s.k === "delete") return s.ids.length + s.rects.length;
  return "ids" in s ? s.ids.length : s.blocks.length;
}

/** A label people can read: no control characters, one blank between words, at most 30 characters. */
export function cleanActivityLabel(text: string): string {
  const plain = text
    .replace(/[\u0000-\u001f\u007f-\u009f]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  const chars = [...plain];
  return chars.length > 30 ? chars.slice(0, 29).join("").trim() + "…" : plain;
}

function readStep(v: unknown): ActivityStep | null {
  if (!v || typeof v !== "object") return null;
  const s = v as Record<string, unknown>;
  const list = (x: unknown) => (Array.isArray(x) ? x.filter(validId) : []);
  if (typeof s.k !== "string") return null;
  if (ID_KINDS.has(s.k)) {
    const ids = list(s.ids);
    return ids.length ? ({ k: s.k, ids } as ActivityStep) : null;
  }
  if (s.k === "delete") {
    const ids: string[] = [];
    const rects: number[][] = [];
    const rawIds = Array.isArray(s.ids) ? s.ids : [];
    const rawRects = Array.isArray(s.rects) ? s.rects : [];
    rawIds.forEach((id, i) => {
      if (validId(id) && validRect(rawRects[i])) {
        ids.push(id);
        rects.push(rawRects[i] as number[]);
      }
    });
    return ids.length ? { k: "delete", ids, rects } : null;
  }
  if (s.k === "insert" || s.k === "change") {
    const blocks = list(s.blocks);
    return blocks.length ? { k: s.k, blocks } : null;
  }
  if (s.k === "remove") {
    const blocks = list(s.blocks);
    return blocks.length ? { k: "remove", blocks, after: validId(s.after) ? s.after : null } : null;
  }
  return null;
}

const bytes = (text: string) => new TextEncoder().encode(text).length;

/** A record read from text or an object; null when it is not a valid record. */
export function readActivityRecord(input: unknown): AgentActivityRecord | null {
  let v = input;
  if (typeof input === "string") {
    if (input.length > MAX_RECORD_CHARS || bytes(input) > MAX_RECORD_BYTES) return null;
    try {
      v = JSON.parse(input);
    } catch {
      return null;
    }
  }
  if (!v || typeof v !== "object") return null;
  const r = v as Record<string, unknown>;
  if (r.v !== 1 || r.t !== "agent-activity") return null;
  if (typeof r.key !== "string" || !r.key || r.key.length > 64) return null;
  if (typeof r.label !== "string") return null;
  const label = cleanActivityLabel(r.label);
  if (!label) return null;
  if (!Array.isArray(r.steps) || r.steps.length > MAX_STEPS) return null;
  const steps = r.steps.map(readStep).filter((s): s is ActivityStep => !!s);
  if (steps.length === 0 || steps.reduce((n, s) => n + stepWeight(s), 0) > MAX_WEIGHT) return null;
  return { v: 1, t: "agent-activity", key: r.key, label, steps };
}

function merge(a: ActivityStep, b: ActivityStep): ActivityStep | null {
  if (a.k !== b.k) return null;
  if (a.k === "delete" && b.k === "delete") return { k: "delete", ids: [...a.ids, ...b.ids], rects: [...a.rects, ...b.rects] };
  if (a.k === "remove" && b.k === "remove") return a.after === b.after ? { k: "remove", blocks: [...a.blocks, ...b.blocks], after: a.after } : null;
  if ("blocks" in a && "blocks" in b) return { ...a, blocks: [...a.blocks, ...b.blocks] } as ActivityStep;
  if ("ids" in a && "ids" in b) return { ...a, ids: [...a.ids, ...b.ids] } as ActivityStep;
  return null;
}

const sizeOf = (s: ActivityStep) => ("ids" in s ? s.ids.length : s.blocks.length);
/** The worst case a key and label could add: a 64-character key, 30 four-byte characters. */
const WORST = { v: 1, t: "agent-activity", key: "k".repeat(64), label: "\u{1F600}".repeat(30) };

/** Merges neighbours, keeps 64 steps, then trims the largest steps until the weight and bytes fit. */
export function compactSteps(input: readonly ActivityStep[]): ActivityStep[] {
  const merged: ActivityStep[] = [];
  for (const s of input) {
    if (sizeOf(s) === 0) continue;
    const last = merged[merged.length - 1];
    const joined = last ? merge(last, s) : null;
    if (joined) merged[merged.length - 1] = joined;
    else merged.push({ ...s, ...("ids" in s ? { ids: [...s.ids] } : { blocks: [...s.blocks] }), ...(s.k === "delete" ? { rects: [...s.rects] } : {}) } as ActivityStep);
  }
  const steps = merged.slice(0, MAX_STEPS);
  const weight = () => steps.reduce((n, s) => n + stepWeight(s), 0);
  const tooBig = () => bytes(JSON.stringify({ ...WORST, steps })) > MAX_RECORD_BYTES;
  while (steps.length && (weight() > MAX_WEIGHT || tooBig())) {
    let at = 0;
    steps.forEach((s, i) => {
      if (sizeOf(s) > sizeOf(steps[at])) at = i;
    });
    const s = steps[at];
    if ("ids" in s) {
      s.ids.pop();
      if (s.k === "delete") s.rects.pop();
    } else s.blocks.pop();
    if (sizeOf(s) === 0) steps.splice(at, 1);
  }
  return steps;
}

export function buildActivityRecord(key: string, label: string, steps: readonly ActivityStep[]): AgentActivityRecord | null {
  const compact = compactSteps(steps);
  if (!compact.length) return null;
  return { v: 1, t: "agent-activity", key: key.slice(0, 64), label: cleanActivityLabel(label), steps: compact };
}
