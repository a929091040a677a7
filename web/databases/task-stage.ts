// Task stages a status or checkbox property gives a row, and the start and
// completion times derived from them.
import type { Property, SnapshotRow, StatusGroup } from "./types";

export type TaskStage = StatusGroup;

/** The explicit task property when valid, else the first status, else the first checkbox. */
export function findTaskProperty(props: readonly Property[], explicitId?: string | null): Property | undefined {
  if (explicitId) {
    const p = props.find((q) => q.id === explicitId);
    if (p && (p.type === "status" || p.type === "checkbox")) return p;
  }
  return props.find((p) => p.type === "status") ?? props.find((p) => p.type === "checkbox");
}

export function taskStage(prop: Property | undefined, value: unknown): TaskStage {
  if (!prop) return "todo";
  if (prop.type === "checkbox") return value === true ? "done" : "todo";
  if (prop.type === "status") {
    const opt = typeof value === "string" ? prop.options.find((o) => o.id === value) : undefined;
    return opt?.group ?? "todo";
  }
  return "todo";
}

export interface TaskTimes {
  startedAt?: number;
  doneAt?: number;
}

const positive = (v: number | undefined): number | undefined =>
  typeof v === "number" && Number.isFinite(v) && v > 0 ? v : undefined;

/** When the row's task started and was completed, as the row's current stage allows. */
export function taskTimes(prop: Property | undefined, row: SnapshotRow): TaskTimes {
  const out: TaskTimes = {};
  if (!prop) return out;
  const stage = taskStage(prop, row.cells[prop.id]);
  if (stage === "done") {
    const done = positive(row.doneAt);
    if (done !== undefined) out.doneAt = done;
  }
  if (stage !== "todo") {
    const started = positive(row.startedAt) ?? (prop.type === "status" ? out.doneAt : undefined);
    if (started !== undefined) out.startedAt = started;
  }
  return out;
}

export interface StageFields {
  startedAt?: number;
  doneAt?: number;
}

/** The row's start and completion fields after moving from one stage to another. */
export function stageTransition(from: TaskStage, to: TaskStage, row: StageFields, now: number): StageFields {
  if (from === to) return { ...row };
  if (to === "todo") return {};
  if (to === "in_progress") {
    const startedAt = from === "todo" ? now : (row.startedAt ?? now);
    return { startedAt };
  }
  const out: StageFields = { doneAt: now };
  if (row.startedAt !== undefined) out.startedAt = row.startedAt;
  return out;
}
