// The page's call wrapper around one database worker: request ids from 1,
// replies matched by id, "links" events passed on, and a crashed or closed
// worker failing its pending calls instead of leaving them waiting.

import type { WorkerReply } from "@/store/protocol";

/** What the page needs of a worker (a real Worker, or a stand-in in tests). */
export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
  addEventListener(type: "error", listener: (event: Event) => void): void;
  removeEventListener(type: "message", listener: (event: MessageEvent) => void): void;
  removeEventListener(type: "error", listener: (event: Event) => void): void;
}

/** Calls that were running in a worker this tab has just closed; they are run again, not failed. */
export class BackendClosedError extends Error {
  constructor() {
    super("database backend closed");
    this.name = "BackendClosedError";
  }
}

export const WORKER_CRASHED = "database worker crashed";

export interface WorkerClientEvents {
  links?(workspaceId: string, seq: number): void;
  /** The worker reported an error event; its pending calls have failed. */
  crashed?(): void;
}

interface Waiting {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

export class WorkerClient {
  private nextId = 1;
  private readonly waiting = new Map<number, Waiting>();
  private closed = false;

  constructor(
    readonly worker: WorkerLike,
    private readonly events: WorkerClientEvents = {},
  ) {
    worker.addEventListener("message", this.onMessage);
    worker.addEventListener("error", this.onError);
  }

  get isClosed(): boolean {
    return this.closed;
  }

  call(op: string, args: readonly unknown[]): Promise<unknown> {
    if (this.closed) return Promise.reject(new BackendClosedError());
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      try {
        this.worker.postMessage({ id, op, args });
      } catch (error) {
        this.waiting.delete(id);
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    });
  }

  /** Terminates the worker; its pending calls end with BackendClosedError. */
  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.worker.removeEventListener("message", this.onMessage);
    this.worker.removeEventListener("error", this.onError);
    this.worker.terminate();
    this.failAll(() => new BackendClosedError());
  }

  private failAll(error: () => Error): void {
    const all = [...this.waiting.values()];
    this.waiting.clear();
    for (const w of all) w.reject(error());
  }

  private readonly onMessage = (event: MessageEvent) => {
    const data = event.data as WorkerReply;
    if (!data || typeof data !== "object") return;
    if ("event" in data) {
      if (data.event === "links") this.events.links?.(data.workspaceId, data.seq);
      return;
    }
    const waiting = this.waiting.get(data.id);
    if (!waiting) return;
    this.waiting.delete(data.id);
    if ("error" in data) waiting.reject(new Error(data.error));
    else waiting.resolve(data.result);
  };

  private readonly onError = (event: Event) => {
    event.preventDefault?.();
    this.failAll(() => new Error(WORKER_CRASHED));
    this.events.crashed?.();
  };
}
