// The documents of a syncing workspace that still hold changes the server
// has not acknowledged, kept in the meta entry "sync.dirty:<workspace>" and
// merged across tabs under a web lock.
import { createObservable, type Observable } from "@/app/kit/observable";

export interface MetaStore {
  getMeta<T = unknown>(key: string): Promise<T | null | undefined>;
  setMeta(key: string, value: unknown): Promise<unknown>;
}

export type LockRunner = <T>(name: string, fn: () => Promise<T>) => Promise<T>;

/** Runs under a web lock of that name; without web locks, at once. */
export function defaultLocks(): LockRunner {
  const locks = typeof navigator !== "undefined" ? navigator.locks : undefined;
  if (!locks) return (_name, fn) => fn();
  return (name, fn) => locks.request(name, fn) as Promise<never>;
}

function readNames(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

export class DirtySet {
  readonly ready: Promise<void>;
  readonly count: Observable<number> = createObservable(0);
  private names_ = new Set<string>();
  private chain: Promise<void> = Promise.resolve();
  private pending = 0;
  private readonly key: string;
  private readonly lockName: string;

  constructor(
    private readonly store: MetaStore,
    workspaceId: string,
    private readonly withLock: LockRunner = defaultLocks(),
  ) {
    this.key = `sync.dirty:${workspaceId}`;
    this.lockName = `tarnlewicks:sync-dirty:${workspaceId}`;
    this.ready = this.store.getMeta(this.key).then(
      (v) => this.replace(new Set(readNames(v))),
      () => {},
    );
  }

  names(): string[] {
    return [...this.names_];
  }

  has(name: string): boolean {
    return this.names_.has(name);
  }

  mark(name: string): void {
    if (this.names_.has(name)) return;
    this.names_.add(name);
    this.count.set(this.names_.size);
    this.persist(name, true);
  }

  clear(name: string): void {
    if (!this.names_.has(name)) return;
    this.names_.delete(name);
    this.count.set(this.names_.size);
    this.persist(name, false);
  }

  settled(): Promise<void> {
    return this.chain;
  }

  private replace(next: Set<string>): void {
    this.names_ = next;
    this.count.set(next.size);
  }

  private persist(name: string, add: boolean): void {
    this.pending++;
    this.chain = this.chain
      .then(() =>
        this.withLock(this.lockName, async () => {
          const stored = new Set(readNames(await this.store.getMeta(this.key)));
          for (const n of this.names_) stored.add(n);
          if (add) stored.add(name);
          else stored.delete(name);
          await this.store.setMeta(this.key, [...stored]);
          return stored;
        }),
      )
      .then(
        (stored) => {
          this.pending--;
          if (this.pending === 0) this.replace(stored);
        },
        () => {
          // Dropped: the next write carries the in-memory names again.
          this.pending--;
        },
      );
  }
}
