// Locking an account on this device: sealed documents are flushed, the keys
// leave the key store, every tab hears "locked", and the readable copies of
// encrypted pages and databases are removed from the local store. A copy that
// holds edits not yet sealed is kept (and reported) so nothing is lost: the
// next unlock seals it.
import * as Y from "yjs";
import { fromBase64 } from "@/e2ee/bytes";
import { e2eeChannel, type E2eeChannel } from "@/e2ee/e2ee-channel";
import { deviceKeyStore, type KeyStore } from "@/e2ee/key-store";
import { runDropHooks, runFlushHooks } from "@/e2ee/lock-hooks";
import { listNodes } from "@/content/index-doc";
import { dbDocName, indexDocName, pageDocName, sealedDocName } from "@/content/names";
import { unsavedJournal } from "@/sync/unsaved-journal";

export const SEALED_META_PREFIX = "e2ee_sealed:";

export interface LockStore {
  loadDoc(name: string): Promise<Uint8Array | null>;
  deleteDoc(name: string): Promise<void>;
  getMeta<T = unknown>(key: string): Promise<T | null | undefined>;
  setMeta(key: string, value: unknown): Promise<void>;
}

/** The loaded documents of the open workspace, so none is saved again after removal. */
export interface LoadedDocs {
  flush(): Promise<void>;
  drop(names: Iterable<string>): Promise<void>;
}

export interface LockDeps {
  accountId: string;
  docStore: LockStore;
  /** Ids of the account's server workspaces on this device. */
  workspaceIds(): Promise<string[]>;
  /** The open workspace's documents, when one is open. */
  loaded?: { workspaceId: string; docs: LoadedDocs } | null;
  store?: KeyStore;
  channel?: E2eeChannel;
}

export interface KeptCopy {
  workspaceId: string;
  id: string;
  title: string;
}

export interface LockResult {
  /** The keys are gone from this device. */
  keysRemoved: boolean;
  /** Readable copies kept because they hold edits not sealed yet. */
  kept: KeptCopy[];
  /** Workspaces whose readable copies could not be removed. */
  failed: string[];
}

export const LOCKED_NOTICE = "Encrypted pages locked";
export const KEYS_NOT_REMOVED = "The keys couldn't be removed from this device. Try again, or reload Norvane.";

/** The notice after a lock, from its result. */
export function lockNotice(result: LockResult): { ok: boolean; text: string } {
  if (!result.keysRemoved) return { ok: false, text: KEYS_NOT_REMOVED };
  const n = result.kept.length;
  if (n > 0)
    return {
      ok: true,
      text: `${LOCKED_NOTICE}. ${n === 1 ? "1 encrypted page keeps its" : `${n} encrypted pages keep their`} readable copy on this device until its changes are encrypted.`,
    };
  return { ok: true, text: LOCKED_NOTICE };
}

function stateVector(bytes: string | undefined): Map<number, number> | null {
  if (typeof bytes !== "string") return null;
  try {
    return Y.decodeStateVector(fromBase64(bytes));
  } catch {
    return null;
  }
}

/** Whether a stored document holds anything its bridge has not sealed or applied. */
export function holdsUnsealed(stored: Uint8Array, sealedSv: Map<number, number> | null): boolean {
  const have = Y.decodeStateVector(Y.encodeStateVectorFromUpdate(stored));
  if (have.size === 0) return false;
  if (!sealedSv) return true;
  for (const [client, clock] of have) if (clock > (sealedSv.get(client) ?? 0)) return true;
  return false;
}

async function clearKeys(store: KeyStore, accountId: string): Promise<boolean> {
  try {
    await store.clearAccount(accountId);
  } catch (err) {
    console.error("Lock could not clear the keys", err);
  }
  // Success is what the store holds afterwards, not what the delete said.
  try {
    return !(await store.holdsAccount(accountId));
  } catch {
    return false;
  }
}

async function removePlain(deps: LockDeps, workspaceId: string, kept: KeptCopy[]): Promise<void> {
  const { docStore } = deps;
  const indexBytes = await docStore.loadDoc(indexDocName(workspaceId));
  if (!indexBytes) return;
  const index = new Y.Doc();
  try {
    Y.applyUpdate(index, indexBytes);
    const nodes = listNodes(index).filter((n) => n.encrypted && (n.kind === "page" || n.kind === "database"));
    const loaded = deps.loaded?.workspaceId === workspaceId ? deps.loaded.docs : null;
    if (loaded && nodes.length) await loaded.flush();
    const remove: { name: string; meta: string }[] = [];
    for (const n of nodes) {
      const name = n.kind === "page" ? pageDocName(workspaceId, n.id) : dbDocName(workspaceId, n.id);
      const meta = SEALED_META_PREFIX + sealedDocName(name);
      const stored = await docStore.loadDoc(name);
      if (!stored) continue;
      const bridge = (await docStore.getMeta<{ sv?: string }>(meta)) ?? null;
      if (holdsUnsealed(stored, stateVector(bridge?.sv))) {
        kept.push({ workspaceId, id: n.id, title: n.title });
        continue;
      }
      remove.push({ name, meta });
    }
    if (loaded && remove.length) await loaded.drop(remove.map((r) => r.name));
    // Edits kept from a page that went away hold the same plain text.
    unsavedJournal(workspaceId)?.forget(remove.map((r) => r.name));
    for (const r of remove) {
      await docStore.deleteDoc(r.name);
      await docStore.setMeta(r.meta, null);
    }
  } finally {
    index.destroy();
  }
}

export async function lockAccount(deps: LockDeps): Promise<LockResult> {
  const store = deps.store ?? deviceKeyStore();
  const channel = deps.channel ?? e2eeChannel();
  await runFlushHooks();
  const keysRemoved = await clearKeys(store, deps.accountId);
  channel.post({ type: "locked", accountId: deps.accountId });
  const kept: KeptCopy[] = [];
  const failed: string[] = [];
  let ids: string[] = [];
  try {
    ids = await deps.workspaceIds();
  } catch (err) {
    console.error("Lock could not remove the plaintext of a workspace", err);
  }
  for (const id of ids) {
    try {
      await removePlain(deps, id, kept);
    } catch (err) {
      failed.push(id);
      console.error("Lock could not remove the plaintext of a workspace", err);
    }
  }
  runDropHooks();
  return { keysRemoved, kept, failed };
}
