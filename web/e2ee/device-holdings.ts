// What this device holds of an account's keys, read once and shared by every
// view: the public key of the stored private key, and whether a workspace key
// is stored. Views mount by the dozen (every sidebar row and page asks), and
// each read of a stored CryptoKey costs the engine an unwrap round trip, so
// answers are kept until a key notice of the account says they changed. A
// notice reads the answers it concerns again at once (views show the old
// answer until then, as they did before the notice, and can tell that a new
// one is coming); a read begun before a notice never lands after it.
import { useEffect, useSyncExternalStore } from "react";
import { e2eeChannel, type E2eeChannel, type E2eeMessage } from "@/e2ee/e2ee-channel";
import { WorkspaceKeyRing } from "@/e2ee/key-ring";
import { deviceKeyStore, type KeyStore } from "@/e2ee/key-store";

interface Answer<T> {
  value: T | undefined;
  /** The read under way, if any; only the newest read's answer is kept. */
  reading: Promise<T> | null;
}

const enc = encodeURIComponent;
const accountEntry = (accountId: string) => `a:${enc(accountId)}`;
const workspaceEntry = (accountId: string, workspaceId: string) => `w:${enc(accountId)}/${enc(workspaceId)}`;

export class DeviceHoldings {
  private readonly answers = new Map<string, Answer<unknown>>();
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly store: KeyStore,
    private readonly channel: E2eeChannel,
  ) {
    channel.subscribe((m) => this.onNotice(m));
  }

  /** The stored private key's public key: undefined until read, null when none is stored. */
  publicKey(accountId: string): string | null | undefined {
    return this.answers.get(accountEntry(accountId))?.value as string | null | undefined;
  }

  /** Whether a key of the workspace is stored: undefined until read. */
  holdsWorkspaceKey(accountId: string, workspaceId: string): boolean | undefined {
    return this.answers.get(workspaceEntry(accountId, workspaceId))?.value as boolean | undefined;
  }

  /** Reads the public key unless it is known or being read. */
  /** Whether the workspace's answer is known and being read again after a key notice. */
  rereadingWorkspaceKey(accountId: string, workspaceId: string): boolean {
    const answer = this.answers.get(workspaceEntry(accountId, workspaceId));
    return !!answer && answer.value !== undefined && answer.reading !== null;
  }

  readPublicKey(accountId: string): Promise<string | null> {
    return this.read(accountEntry(accountId), false);
  }

  readWorkspaceKey(accountId: string, workspaceId: string): Promise<boolean> {
    return this.read(workspaceEntry(accountId, workspaceId), false);
  }

  /** Reads the account's answers again (after a change that may have posted no notice); resolves the public key. */
  refresh(accountId: string): Promise<string | null> {
    this.rereadAccount(accountId);
    return this.read(accountEntry(accountId), false);
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /**
   * The answer for an entry; `again` starts a new read even when one is known
   * (the old answer stays visible until the new one comes, and a read begun
   * earlier no longer lands).
   */
  private read<T>(id: string, again: boolean): Promise<T> {
    let answer = this.answers.get(id) as Answer<T> | undefined;
    if (!again && answer?.reading) return answer.reading;
    if (!again && answer && answer.value !== undefined) return Promise.resolve(answer.value);
    if (!answer) this.answers.set(id, (answer = { value: undefined, reading: null }) as Answer<unknown>);
    const entry = answer;
    const reading: Promise<T> = (this.load(id) as Promise<T>).then((value) => {
      if (entry.reading !== reading) return value;
      entry.value = value;
      entry.reading = null;
      this.emit();
      return value;
    });
    entry.reading = reading;
    // Views that show the old answer learn that a new one is on its way.
    if (entry.value !== undefined) this.emit();
    return reading;
  }

  private load(id: string): Promise<unknown> {
    const [account, workspace] = id.slice(2).split("/").map(decodeURIComponent);
    return id.startsWith("a:") ? this.readAccount(account) : this.readWorkspace(account, workspace);
  }

  private async readAccount(accountId: string): Promise<string | null> {
    try {
      return (await this.store.getAccountKey(accountId))?.publicKey ?? null;
    } catch {
      return null;
    }
  }

  private async readWorkspace(accountId: string, workspaceId: string): Promise<boolean> {
    const ring = new WorkspaceKeyRing(accountId, workspaceId, { store: this.store, channel: this.channel });
    return (await ring.current()) !== null;
  }

  private onNotice(m: E2eeMessage): void {
    const id = m.type === "keys-updated" ? workspaceEntry(m.accountId, m.workspaceId) : null;
    if (id) {
      if (this.answers.has(id)) void this.read(id, true);
    } else this.rereadAccount(m.accountId);
  }

  /** Reads every answer of the account again that a view asked for. */
  private rereadAccount(accountId: string): void {
    const workspaces = `w:${enc(accountId)}/`;
    for (const id of [...this.answers.keys()]) {
      if (id === accountEntry(accountId) || id.startsWith(workspaces)) void this.read(id, true);
    }
  }

  private emit(): void {
    for (const l of [...this.listeners]) l();
  }
}

const shared = new WeakMap<KeyStore, WeakMap<E2eeChannel, DeviceHoldings>>();

/** The holdings of the device key store as this tab's channel reports on it. */
export function deviceHoldings(store: KeyStore = deviceKeyStore(), channel: E2eeChannel = e2eeChannel()): DeviceHoldings {
  let byChannel = shared.get(store);
  if (!byChannel) shared.set(store, (byChannel = new WeakMap()));
  let holdings = byChannel.get(channel);
  if (!holdings) byChannel.set(channel, (holdings = new DeviceHoldings(store, channel)));
  return holdings;
}

/** The account's stored public key for a view: undefined while it is read. */
export function useDevicePublicKey(accountId: string | null): string | null | undefined {
  const holdings = deviceHoldings();
  const value = useSyncExternalStore(
    (l) => holdings.subscribe(l),
    () => (accountId ? holdings.publicKey(accountId) : undefined),
  );
  useEffect(() => {
    if (accountId && value === undefined) void holdings.readPublicKey(accountId);
  }, [holdings, accountId, value]);
  return value;
}

/**
 * Whether the device holds a key of the workspace, for a view: "held" or
 * "none", "none-rereading" while none was found and a key notice has it read
 * again, undefined until first read.
 */
export type WorkspaceKeyHolding = "held" | "none" | "none-rereading";

export function workspaceKeyHolding(holdings: DeviceHoldings, accountId: string, workspaceId: string): WorkspaceKeyHolding | undefined {
  const held = holdings.holdsWorkspaceKey(accountId, workspaceId);
  if (held === undefined) return undefined;
  if (held) return "held";
  return holdings.rereadingWorkspaceKey(accountId, workspaceId) ? "none-rereading" : "none";
}

export function useWorkspaceKeyHolding(accountId: string | null, workspaceId: string): WorkspaceKeyHolding | undefined {
  const holdings = deviceHoldings();
  const value = useSyncExternalStore(
    (l) => holdings.subscribe(l),
    () => (accountId ? workspaceKeyHolding(holdings, accountId, workspaceId) : undefined),
  );
  useEffect(() => {
    if (accountId && value === undefined) void holdings.readWorkspaceKey(accountId, workspaceId);
  }, [holdings, accountId, workspaceId, value]);
  return value;
}
