// The database worker's message loop: "probe" and "init" open the store, and
// every other operation goes to the store object by name. Replies carry the
// request's id and either its result or its error text.

import { migrate } from "@/store/schema";
import { errorText } from "@/store/sql-error";
import { SqlLink, type SqlTransport } from "@/store/sql-link";
import type { SqlConnection } from "@/store/connection";
import { createWorkerStore, type WorkerStore } from "@/store/worker-store";
import { createWorkerActivity } from "@/store/worker-activity";
import type { InitRecord, StorageConnection, WorkerReply, WorkerRequest } from "@/store/protocol";

/** Pending compactions run this long after the store opened. */
export const AFTER_OPEN_DELAY_MS = 2000;

export type InitOutcome = { ok: true } | { ok: false; reason: "fatal"; error: string };
export type ProbeOutcome = { ok: true; storeId: string } | { ok: false; reason: string };

export interface WorkerHostOptions {
  post(message: WorkerReply, transfer: Transferable[]): void;
  transport?: SqlTransport;
  /** Builds the link from the storage connection (tests replace it). */
  connect?(mirror: StorageConnection, transport?: SqlTransport): SqlConnection & { storeId: string };
  createStore?(
    conn: SqlConnection,
    emitLinks: (workspaceId: string, seq: number) => void,
    yieldBetween: () => Promise<void>,
    whenQuiet: (quietMs: number, maxDeferMs: number) => Promise<void>,
  ): WorkerStore;
  afterOpenDelayMs?: number;
  /**
   * Runs a task after the messages already waiting (appends that arrive
   * together are stored in one transaction). Defaults to a zero timeout.
   */
  schedule?(task: () => void): void;
}

export interface WorkerHost {
  handle(message: unknown): Promise<void>;
}

function checkMirror(record: unknown): StorageConnection {
  const mirror = (record as InitRecord | undefined)?.mirror;
  if (!mirror || typeof mirror.url !== "string" || typeof mirror.secret !== "string") {
    throw new Error("the storage connection is incomplete");
  }
  if (mirror.mode !== undefined && mirror.mode !== "direct") throw new Error(`unsupported storage mode ${String(mirror.mode)}`);
  return mirror;
}

const defaultConnect = (mirror: StorageConnection, transport?: SqlTransport) =>
  new SqlLink({ url: mirror.url, secret: mirror.secret, transport });

/** Operations whose replies hand their bytes over. */
const LOADS = new Set(["loadDoc", "loadDocParts", "loadDocPlan", "loadDocRest"]);

/** Byte arrays that fill their memory exactly can be handed over instead of copied. */
function transferables(value: unknown): Transferable[] {
  const seen = new Set<ArrayBuffer>();
  const add = (v: unknown) => {
    if (v instanceof Uint8Array && v.byteOffset === 0 && v.buffer instanceof ArrayBuffer && v.byteLength === v.buffer.byteLength) {
      seen.add(v.buffer);
    }
  };
  if (Array.isArray(value)) value.forEach(add);
  else if (value && typeof value === "object" && Array.isArray((value as { parts?: unknown }).parts)) (value as { parts: unknown[] }).parts.forEach(add);
  else add(value);
  return [...seen];
}

export function createWorkerHost(options: WorkerHostOptions): WorkerHost {
  const connect = options.connect ?? defaultConnect;
  let link: (SqlConnection & { storeId: string }) | null = null;
  let initOutcome: InitOutcome | null = null;
  let store: WorkerStore | null = null;

  const emitLinks = (workspaceId: string, seq: number) =>
    options.post({ event: "links", workspaceId, seq }, []);
  // Bulk background work gives way to the page's requests.
  const activity = createWorkerActivity();
  const createStore =
    options.createStore ??
    ((conn: SqlConnection, onLinks, yieldBetween, whenQuiet) => createWorkerStore(conn, { onLinks, yieldBetween, whenQuiet }));

  const ensureLink = (record: unknown) => {
    if (!link) link = connect(checkMirror(record), options.transport);
    return link;
  };

  const probe = (record: unknown): ProbeOutcome => {
    try {
      return { ok: true, storeId: ensureLink(record).storeId };
    } catch (error) {
      return { ok: false, reason: errorText(error) };
    }
  };

  const init = (record: unknown): InitOutcome => {
    if (initOutcome) return initOutcome;
    let conn: SqlConnection;
    try {
      conn = ensureLink(record);
    } catch (error) {
      initOutcome = { ok: false, reason: "fatal", error: errorText(error) || "native open failed" };
      return initOutcome;
    }
    try {
      migrate(conn);
      const opened = createStore(
        conn,
        emitLinks,
        () => activity.whenQuiet(),
        (quietMs, maxDeferMs) => activity.whenQuiet(quietMs, maxDeferMs),
      );
      store = opened;
      setTimeout(() => {
        try {
          opened.afterOpen();
        } catch {
          // Background work; the store keeps serving.
        }
      }, options.afterOpenDelayMs ?? AFTER_OPEN_DELAY_MS);
      initOutcome = { ok: true };
    } catch (error) {
      initOutcome = { ok: false, reason: "fatal", error: errorText(error) };
    }
    return initOutcome;
  };

  // Appends that arrive back to back share one write transaction, so they
  // cost one request together. Any other operation first stores them, so
  // everything still happens in message order.
  let group: { id: number; name: string; updates: Uint8Array[] }[] = [];
  let scheduled = false;
  const schedule = options.schedule ?? ((task: () => void) => void setTimeout(task, 0));
  const flushGroup = () => {
    scheduled = false;
    if (group.length === 0 || !store) return;
    const calls = group;
    group = [];
    let outcomes: (Error | null)[];
    try {
      outcomes = store.docs.appendMany(calls);
    } catch (error) {
      outcomes = calls.map(() => error as Error);
    }
    calls.forEach((call, i) => {
      const error = outcomes[i];
      options.post(error ? { id: call.id, error: errorText(error) } : { id: call.id, result: undefined }, []);
    });
    activity.touch();
  };

  const execute = async (op: string, args: unknown[]): Promise<unknown> => {
    if (op === "probe") return probe(args[0]);
    if (op === "init") return init(args[0]);
    if (!store) throw new Error("database is not open");
    const operation = store.operation(op);
    if (!operation) throw new Error(`unknown store operation ${op}`);
    return await (operation as (...a: unknown[]) => unknown)(...args);
  };

  return {
    async handle(message) {
      const request = message as WorkerRequest;
      if (!request || typeof request.id !== "number" || typeof request.op !== "string") return;
      activity.touch();
      const args = Array.isArray(request.args) ? request.args : [];
      if (request.op === "appendUpdates" && store) {
        group.push({ id: request.id, name: args[0] as string, updates: args[1] as Uint8Array[] });
        if (!scheduled) {
          scheduled = true;
          schedule(flushGroup);
        }
        return;
      }
      flushGroup();
      try {
        const result = await execute(request.op, args);
        const transfer = LOADS.has(request.op) ? transferables(result) : [];
        options.post({ id: request.id, result }, transfer);
      } catch (error) {
        options.post({ id: request.id, error: errorText(error) }, []);
      } finally {
        // The quiet time counts from the answer: a long request ends a quiet moment.
        activity.touch();
      }
    },
  };
}
