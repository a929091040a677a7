// In-process stand-ins for the browser services the page side of the store
// uses: a worker running the real worker host, a lock manager and a
// broadcast channel bus. For tests only.

import type { WorkerReply } from "@/store/protocol";
import type { SqlTransport } from "@/store/sql-link";
import type { ChannelLike, LockManagerLike } from "@/store/tab-store";
import type { WorkerLike } from "@/store/worker-client";
import { createWorkerHost } from "@/store/worker-host";

type Handler = (event: never) => void;

class Emitter {
  private readonly handlers = new Map<string, Set<Handler>>();
  addEventListener(type: string, listener: Handler): void {
    if (!this.handlers.has(type)) this.handlers.set(type, new Set());
    this.handlers.get(type)!.add(listener);
  }
  removeEventListener(type: string, listener: Handler): void {
    this.handlers.get(type)?.delete(listener);
  }
  protected dispatch(type: string, event: object): void {
    for (const h of [...(this.handlers.get(type) ?? [])]) (h as (e: object) => void)(event);
  }
}

/** A database worker in this process, with messages cloned as between threads. */
export class FakeWorker extends Emitter implements WorkerLike {
  terminated = false;
  readonly received: { op: string }[] = [];
  private readonly host;

  constructor(transport: SqlTransport, options: { afterOpenDelayMs?: number } = {}) {
    super();
    this.host = createWorkerHost({
      transport,
      afterOpenDelayMs: options.afterOpenDelayMs ?? 1e9,
      schedule: queueMicrotask,
      post: (message: WorkerReply, transfer) => {
        if (this.terminated) return;
        const copy = structuredClone(message, { transfer });
        queueMicrotask(() => !this.terminated && this.dispatch("message", { data: copy }));
      },
    });
  }

  private held: unknown[] | null = null;

  postMessage(message: unknown): void {
    if (this.terminated) return;
    const copy = structuredClone(message) as { op: string };
    this.received.push(copy);
    if (this.held) this.held.push(copy);
    else queueMicrotask(() => this.run(copy));
  }

  /** Later messages wait (a busy worker) until `release`. */
  hold(): void {
    this.held ??= [];
  }

  release(): void {
    const waiting = this.held ?? [];
    this.held = null;
    for (const m of waiting) queueMicrotask(() => this.run(m));
  }

  private run(message: unknown): void {
    if (!this.terminated) void this.host.handle(message);
  }

  terminate(): void {
    this.terminated = true;
  }

  /** Reports an error event, as a worker does when it crashes. */
  crash(): void {
    this.terminated = true;
    this.dispatch("error", { preventDefault() {} });
  }
}

/** Web locks shared by every tab made from one instance. */
export class FakeLocks {
  private readonly held = new Map<string, boolean>();
  private readonly queues = new Map<string, (() => void)[]>();

  /** A lock manager as one tab sees it. */
  manager(): LockManagerLike {
    return {
      request: (name, options, callback) => this.request(name, options, callback),
    };
  }

  isHeld(name: string): boolean {
    return this.held.get(name) === true;
  }

  private async request(
    name: string,
    options: { signal?: AbortSignal; ifAvailable?: boolean },
    callback: (lock: unknown) => Promise<void>,
  ): Promise<unknown> {
    // As in browsers, a request that does not wait cannot be aborted.
    if (options.ifAvailable && options.signal) throw new DOMException("ifAvailable with signal", "NotSupportedError");
    if (options.ifAvailable && this.held.get(name)) return callback(null);
    if (this.held.get(name)) {
      await new Promise<void>((grant, reject) => {
        const queue = this.queues.get(name) ?? [];
        this.queues.set(name, queue);
        const entry = () => grant();
        queue.push(entry);
        options.signal?.addEventListener("abort", () => {
          const at = queue.indexOf(entry);
          if (at >= 0) queue.splice(at, 1);
          reject(new DOMException("aborted", "AbortError"));
        });
      });
    }
    this.held.set(name, true);
    try {
      return await callback({ name });
    } finally {
      const next = this.queues.get(name)?.shift();
      if (next) next();
      else this.held.set(name, false);
    }
  }
}

/** Broadcast channels: a message reaches every other open channel of the same name. */
export class FakeChannelBus {
  private readonly open = new Set<FakeChannel>();
  readonly log: { from: FakeChannel; message: unknown }[] = [];

  channel(name: string): ChannelLike {
    const c = new FakeChannel(name, this);
    this.open.add(c);
    return c;
  }

  deliver(from: FakeChannel, message: unknown): void {
    this.log.push({ from, message });
    for (const c of this.open) {
      if (c === from || c.name !== from.name) continue;
      const copy = structuredClone(message);
      queueMicrotask(() => c.receive(copy));
    }
  }

  remove(c: FakeChannel): void {
    this.open.delete(c);
  }
}

class FakeChannel extends Emitter implements ChannelLike {
  private closed = false;
  constructor(
    readonly name: string,
    private readonly bus: FakeChannelBus,
  ) {
    super();
  }
  postMessage(message: unknown): void {
    if (this.closed) throw new Error("channel closed");
    this.bus.deliver(this, message);
  }
  receive(message: unknown): void {
    if (!this.closed) this.dispatch("message", { data: message });
  }
  close(): void {
    this.closed = true;
    this.bus.remove(this);
  }
}
