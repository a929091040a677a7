// Tab leadership and store calls. One tab, the owner, holds the web lock
// and runs the database worker; the others post their calls on a broadcast
// channel and the owner answers there. Calls are resent until answered, and
// the owner answers a repeated id from its cache, so nothing runs twice.

import type { InitRecord } from "@/store/protocol";
import { errorText } from "@/store/sql-error";
import { BackendClosedError, WORKER_CRASHED, WorkerClient, type WorkerLike } from "@/store/worker-client";

export const DB_LOCK = "tarnlewicks:db";
export const DB_CHANNEL = "tarnlewicks:db-rpc";
export const RETRY_MS = 250;
export const RESEND_MS = 250;
export const STALL_MS = 5000;
export const MIN_OWNERSHIP_MS = 1000;
export const ANSWER_CACHE_MS = 10000;
/** A worker that crashes this many times without answering a call in between is given up. */
export const MAX_CRASHES = 3;
/** Starting a worker fails this many times in a row: the store is given up. */
export const MAX_START_FAILURES = 5;

const STALE_SESSION = "stale session";

export type Role = "pending" | "follower" | "owner";
export type StoreStatus = "ok" | "paused";
export type StartupPhase = { phase: "starting" } | { phase: "ready" } | { phase: "failed"; error: string };

/** The part of the Web Locks API the store uses. */
export interface LockManagerLike {
  request(
    name: string,
    options: { signal?: AbortSignal; ifAvailable?: boolean },
    callback: (lock: unknown) => Promise<void>,
  ): Promise<unknown>;
}

/** The part of BroadcastChannel the store uses. */
export interface ChannelLike {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
  removeEventListener(type: "message", listener: (event: MessageEvent) => void): void;
  close(): void;
}

export interface StoreEnvironment {
  locks: LockManagerLike;
  openChannel(name: string): ChannelLike;
  createWorker(): WorkerLike;
}

type ChannelMessage =
  | { t: "req"; id: string; op: string; args: unknown[]; s?: string }
  | { t: "res"; id: string; result?: unknown; error?: string; s?: string }
  | { t: "stepdown"; s?: string }
  | { t: "links"; workspaceId: string; seq: number; s?: string };

interface PendingCall {
  id: string;
  op: string;
  args: unknown[];
  start: number;
  executing: boolean;
  stalled: boolean;
  resolve(value: unknown): void;
  reject(error: Error): void;
}

type Listener<T> = (value: T) => void;

class Listeners<T> {
  private readonly set = new Set<Listener<T>>();
  add(listener: Listener<T>): () => void {
    this.set.add(listener);
    return () => this.set.delete(listener);
  }
  emit(value: T): void {
    for (const l of [...this.set]) {
      try {
        l(value);
      } catch (error) {
        console.error(error);
      }
    }
  }
}

let pageCounter = 0;

/** The tab's client id: time in base 36, six random base-36 characters, a per-page counter. */
export function makeClientId(): string {
  let random = "";
  for (let i = 0; i < 6; i++) random += Math.floor(Math.random() * 36).toString(36);
  return `${Date.now().toString(36)}${random}${++pageCounter}`;
}

type OwnOutcome = "released" | "retry" | "fatal";

export class TabStore {
  readonly clientId = makeClientId();
  private counter = 0;
  private currentRole: Role = "pending";
  private status: StoreStatus = "ok";
  private phase: StartupPhase = { phase: "starting" };
  private fatal: string | null = null;
  private stopped = false;
  private started = false;

  private readonly pending = new Map<string, PendingCall>();
  private timer: ReturnType<typeof setInterval> | null = null;

  private executor: WorkerClient | null = null;
  private ownedSince = 0;
  private releaseLock: ((reason: "released" | "restart") => void) | null = null;
  private abort: AbortController | null = null;
  private wake: (() => void) | null = null;
  private crashes = 0;
  /**
   * While this tab may be about to own the store (its first lock attempt, or
   * its worker starting), calls wait to run here instead of being posted.
   */
  private acquiring = true;
  private startFailures = 0;

  private readonly answers = new Map<string, { at: number; message: ChannelMessage }>();
  private readonly serving = new Set<string>();

  private readonly channel: ChannelLike;
  private readonly roleListeners = new Listeners<Role>();
  private readonly pausedListeners = new Listeners<boolean>();
  private readonly startupListeners = new Listeners<StartupPhase>();
  private readonly linkListeners = new Listeners<{ workspaceId: string; seq: number }>();

  constructor(
    private readonly env: StoreEnvironment,
    private readonly init: InitRecord,
    readonly storeId: string,
    private firstWorker: WorkerLike | null,
  ) {
    this.channel = env.openChannel(DB_CHANNEL);
    this.channel.addEventListener("message", this.onChannelMessage);
  }

  /** Joins the election. */
  start(): void {
    if (this.started) return;
    this.started = true;
    void this.electionLoop();
  }

  role(): Role {
    return this.currentRole;
  }
  paused(): boolean {
    return this.status === "paused";
  }
  startup(): StartupPhase {
    return this.phase;
  }
  onRoleChange(listener: Listener<Role>): () => void {
    return this.roleListeners.add(listener);
  }
  onPausedChange(listener: Listener<boolean>): () => void {
    return this.pausedListeners.add(listener);
  }
  onStartupChange(listener: Listener<StartupPhase>): () => void {
    return this.startupListeners.add(listener);
  }
  onLinksChanged(listener: Listener<{ workspaceId: string; seq: number }>): () => void {
    return this.linkListeners.add(listener);
  }

  /** Runs a store operation wherever the owner is. */
  call(op: string, args: unknown[]): Promise<unknown> {
    if (this.fatal !== null) return Promise.reject(new Error(`Local storage is unavailable: ${this.fatal}`));
    if (this.stopped) return Promise.reject(new Error("store closed"));
    const id = `${this.clientId}:${++this.counter}`;
    return new Promise((resolve, reject) => {
      const call: PendingCall = { id, op, args, start: Date.now(), executing: false, stalled: false, resolve, reject };
      this.pending.set(id, call);
      this.drive(call);
      this.ensureTimer();
    });
  }

  /** Stops the election, releases the lock and fails what is still pending. */
  close(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.abort?.abort();
    this.releaseLock?.("released");
    this.wake?.();
    this.channel.removeEventListener("message", this.onChannelMessage);
    this.failPending("store closed");
    this.channel.close();
    this.discardFirstWorker();
  }

  // ---- election ----

  private async electionLoop(): Promise<void> {
    this.currentRole = "follower";
    let first = true;
    while (!this.stopped) {
      let outcome = "retry" as OwnOutcome | "taken";
      this.abort = new AbortController();
      try {
        // The first attempt only asks whether the lock is free (that form
        // takes no abort signal); later ones wait for it.
        const options = first ? { ifAvailable: true } : { signal: this.abort.signal };
        await this.env.locks.request(DB_LOCK, options, async (lock) => {
          if (lock === null) {
            outcome = "taken";
            this.acquiring = false;
          } else {
            outcome = await this.own();
          }
        });
      } catch (error) {
        if (this.stopped) break;
        console.error("store lock request failed", error);
      }
      if (outcome === "taken") this.becameFollowerAtStart();
      else this.acquiring = false;
      first = false;
      if (outcome === "fatal") break;
      if (outcome === "retry") await this.sleep(RETRY_MS);
    }
  }

  /** Another tab owns the store: the probed worker is not needed, and a first answer shows the store works. */
  private becameFollowerAtStart(): void {
    this.discardFirstWorker();
    this.call("getMeta", ["schema_version"]).then(
      () => this.setPhase({ phase: "ready" }),
      (error) => {
        if (this.fatal === null && !this.stopped && !errorText(error).startsWith("store closed")) {
          this.setPhase({ phase: "ready" });
        }
      },
    );
  }

  private async own(): Promise<OwnOutcome> {
    if (this.stopped) return "released";
    this.acquiring = true;
    let client = await this.startWorker();
    if (client === "fatal" || client === "retry") return client;
    this.ownedSince = Date.now();
    this.setRole("owner");
    let outcome: OwnOutcome = "released";
    for (;;) {
      if (this.stopped) {
        client.close();
        break;
      }
      this.executor = client;
      this.acquiring = false;
      this.setPhase({ phase: "ready" });
      for (const call of this.pending.values()) if (!call.executing) this.runLocal(call);
      const reason = await new Promise<"released" | "restart">((resolve) => (this.releaseLock = resolve));
      this.releaseLock = null;
      this.executor = null;
      this.acquiring = true;
      client.close();
      if (reason === "released" || this.stopped) break;
      // A crashed worker, or one whose native session was taken over, is
      // replaced while this tab keeps the lock; calls wait for the new one.
      if (++this.crashes >= MAX_CRASHES) {
        this.failFatally(WORKER_CRASHED);
        outcome = "fatal";
        break;
      }
      const next = await this.startWorker();
      if (next === "fatal" || next === "retry") {
        outcome = next;
        break;
      }
      client = next;
    }
    this.acquiring = false;
    this.setRole("follower");
    return outcome;
  }

  private async startWorker(): Promise<WorkerClient | "fatal" | "retry"> {
    let client: WorkerClient | null = null;
    try {
      const worker = this.firstWorker ?? this.env.createWorker();
      this.firstWorker = null;
      client = new WorkerClient(worker, {
        links: (workspaceId, seq) => this.onWorkerLinks(workspaceId, seq),
        crashed: () => {
          if (this.executor === client) this.releaseLock?.("restart");
        },
      });
      const answer = (await client.call("init", [{ mirror: this.init.mirror, storeId: this.storeId }])) as
        | { ok: true }
        | { ok: false; reason?: string; error?: string };
      if (answer && answer.ok) {
        this.startFailures = 0;
        return client;
      }
      client.close();
      if (answer?.reason === "fatal") {
        this.failFatally(answer.error ?? "init failed");
        return "fatal";
      }
      return this.startFailed(answer?.error ?? answer?.reason ?? "init failed");
    } catch (error) {
      client?.close();
      return this.startFailed(errorText(error));
    }
  }

  /**
   * Another worker opened the native store since ours did (a new tab's
   * probe), so ours is refused before any SQL runs. The owner then starts a
   * fresh worker and the call runs again there instead of failing.
   */
  private lostSession(executor: WorkerClient, error: unknown): boolean {
    if (errorText(error) !== STALE_SESSION) return false;
    if (this.executor === executor) this.releaseLock?.("restart");
    return true;
  }

  private startFailed(error: string): "fatal" | "retry" {
    if (++this.startFailures >= MAX_START_FAILURES) {
      this.failFatally(error);
      return "fatal";
    }
    return "retry";
  }

  private stepDown(): void {
    if (this.currentRole !== "owner" || !this.releaseLock) return;
    if (Date.now() - this.ownedSince < MIN_OWNERSHIP_MS) return;
    this.releaseLock("released");
  }

  private sleep(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const timer = setTimeout(done, ms);
      const self = this;
      function done() {
        clearTimeout(timer);
        self.wake = null;
        resolve();
      }
      this.wake = done;
    });
  }

  private discardFirstWorker(): void {
    const worker = this.firstWorker;
    this.firstWorker = null;
    worker?.terminate();
  }

  // ---- calls ----

  private drive(call: PendingCall): void {
    if (this.executor) {
      if (!call.executing) this.runLocal(call);
    } else if (!this.acquiring) {
      this.post({ t: "req", id: call.id, op: call.op, args: call.args });
    }
  }

  private runLocal(call: PendingCall): void {
    const executor = this.executor;
    if (!executor) return;
    call.executing = true;
    executor.call(call.op, call.args).then(
      (result) => {
        this.crashes = 0;
        this.complete(call.id, { result });
      },
      (error) => {
        call.executing = false;
        if (error instanceof BackendClosedError) return;
        if (this.lostSession(executor, error)) return;
        this.complete(call.id, { error: errorText(error) });
      },
    );
  }

  private complete(id: string, outcome: { result?: unknown; error?: string }): void {
    const call = this.pending.get(id);
    if (!call) return;
    this.pending.delete(id);
    if (outcome.error !== undefined) call.reject(new Error(outcome.error));
    else call.resolve(outcome.result);
    if (this.status === "paused" && ![...this.pending.values()].some((c) => c.stalled)) this.setPaused(false);
    if (this.pending.size === 0) this.stopTimer();
  }

  private ensureTimer(): void {
    if (this.timer !== null || this.pending.size === 0) return;
    this.timer = setInterval(() => this.tick(), RESEND_MS);
  }

  private stopTimer(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  private tick(): void {
    const now = Date.now();
    for (const call of [...this.pending.values()]) {
      this.drive(call);
      if (!call.stalled && now - call.start >= STALL_MS) {
        call.stalled = true;
        this.setPaused(true);
        this.post({ t: "stepdown" });
      }
    }
    if (this.pending.size === 0) this.stopTimer();
  }

  private failPending(message: string): void {
    const all = [...this.pending.values()];
    this.pending.clear();
    this.stopTimer();
    for (const call of all) call.reject(new Error(message));
  }

  private failFatally(error: string): void {
    if (this.fatal !== null) return;
    this.fatal = error;
    this.setPhase({ phase: "failed", error });
    this.failPending(`Local storage is unavailable: ${error}`);
  }

  // ---- serving other tabs ----

  private post(message: ChannelMessage): void {
    try {
      this.channel.postMessage({ ...message, s: this.storeId });
    } catch (error) {
      console.error("store channel post failed", error);
    }
  }

  private readonly onChannelMessage = (event: MessageEvent) => {
    const message = event.data as ChannelMessage;
    if (!message || typeof message !== "object" || typeof message.t !== "string") return;
    if (message.s !== this.storeId) return;
    switch (message.t) {
      case "req":
        this.serve(message);
        break;
      case "res":
        this.complete(message.id, message);
        break;
      case "stepdown":
        this.stepDown();
        break;
      case "links":
        this.linkListeners.emit({ workspaceId: message.workspaceId, seq: message.seq });
        break;
    }
  };

  private serve(request: Extract<ChannelMessage, { t: "req" }>): void {
    const executor = this.executor;
    if (!executor || typeof request.id !== "string" || typeof request.op !== "string") return;
    const cached = this.answers.get(request.id);
    if (cached) {
      this.post(cached.message);
      return;
    }
    if (this.serving.has(request.id)) return;
    this.serving.add(request.id);
    executor.call(request.op, Array.isArray(request.args) ? request.args : []).then(
      (result) => this.answer({ t: "res", id: request.id, result }),
      (error) => {
        if (error instanceof BackendClosedError || this.lostSession(executor, error)) return;
        this.answer({ t: "res", id: request.id, error: errorText(error) });
      },
    ).finally(() => this.serving.delete(request.id));
  }

  private answer(message: Extract<ChannelMessage, { t: "res" }>): void {
    const now = Date.now();
    for (const [id, entry] of this.answers) if (now - entry.at > ANSWER_CACHE_MS) this.answers.delete(id);
    this.answers.set(message.id, { at: now, message });
    this.post(message);
  }

  private onWorkerLinks(workspaceId: string, seq: number): void {
    this.linkListeners.emit({ workspaceId, seq });
    this.post({ t: "links", workspaceId, seq });
  }

  // ---- state ----

  private setRole(role: Role): void {
    if (role === this.currentRole) return;
    const before = this.currentRole;
    this.currentRole = role;
    if (this.stopped) return;
    this.roleListeners.emit(role);
    if (before === "owner" && role === "follower") this.setPhase({ phase: "ready" });
  }

  private setPaused(paused: boolean): void {
    const status: StoreStatus = paused ? "paused" : "ok";
    if (status === this.status) return;
    this.status = status;
    this.pausedListeners.emit(paused);
  }

  private setPhase(phase: StartupPhase): void {
    if (this.phase.phase === "failed" || this.phase.phase === phase.phase) return;
    this.phase = phase;
    if (!this.stopped) this.startupListeners.emit(phase);
  }
}
