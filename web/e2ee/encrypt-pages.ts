// Encrypting and decrypting pages and databases: each document's first sealed
// snapshot (with its files sealed) is written and synced before the server is
// told; decrypting checks every part can be read, syncs the plain form and
// only then lets the server release the sealed one. A failure leaves what is
// left in its old state.
import * as Y from "yjs";
import { setEncrypted } from "@/content/index-doc";
import { dbDocName, pageDocName, sealedDocName } from "@/content/names";
import { WorkspaceRequestError } from "@/accounts/server";
import { sealEntry } from "@/e2ee/entry";
import { blobMentions, listEntries, SEALED_BRIDGE, SEALED_META_PREFIX, type BridgeState } from "@/e2ee/sealed-bridge";
import type { SealedDocs } from "@/e2ee/sealed-docs";
import { openSealedFile, sealFile } from "@/e2ee/sealed-files";
import type { SealEpochKey, SealKeyRing } from "@/e2ee/sealed-keys";
import { toBase64 } from "@/e2ee/bytes";
import { MAX_RUN_TARGETS, type Target } from "@/e2ee/encrypt-pages-targets";
import { blobRefText, parseBlobRef } from "@/store/blob-ref";
import type { DocHandle, DocManager } from "@/sync/doc-manager";

/** Reference rewriting while decrypting. */
export const E2EE_DECRYPT = "e2ee-decrypt";
export const RUN_WORKERS = 4;
export const BATCH = 500;
const LOAD_MS = 30000;
const SEND_MS = 60000;

export const TEXTS = {
  tooManyEncrypt: "That is more than 10,000 pages. Encrypt a smaller part.",
  tooManyDecrypt: "That is more than 10,000 pages. Decrypt a smaller part.",
  noKey: "Unlock encrypted pages on this device first.",
  load: "Couldn't load a page from the server. Check your connection and retry.",
  uploadSealed: "Couldn't upload the encrypted page. Check your connection and retry.",
  noBridge: "Couldn't open a page's encrypted content on this device. Unlock and retry.",
  waiting: "Some edits to this page use a newer key this device is still waiting for. Try again in a moment.",
  unreadable: "Part of this page can't be decrypted, so it can't be decrypted safely.",
  fileMissing: "A file on this page couldn't be downloaded, so it can't be decrypted safely. Check your connection and retry.",
  fileUnreadable: "A file on this page can't be decrypted, so the page can't be decrypted safely.",
  uploadPlain: "Couldn't upload a page. Check your connection and retry.",
  offline: "Can't reach the server. Check your connection and try again.",
  generic: "Something went wrong.",
} as const;

/** What a run needs of the open workspace. */
export interface RunDeps {
  workspaceId: string;
  indexDoc: Y.Doc;
  docs: Pick<DocManager, "open">;
  store: {
    getMeta<T = unknown>(key: string): Promise<T | null | undefined>;
    setMeta(key: string, value: unknown): Promise<unknown>;
    deleteDoc?(name: string): Promise<unknown>;
    putBlob(file: Blob): Promise<{ hash: string }>;
  };
  engine: {
    whenSynced(name: string, timeoutMs: number): Promise<boolean>;
    whenSent(name: string, timeoutMs: number): Promise<boolean>;
    readonly sealed: Pick<SealedDocs, "whenReady" | "bridgeFor" | "setPlain">;
  };
  keys: SealKeyRing;
  /** A key this device holds for the workspace, making the first epoch when there is none. */
  ensureEpoch(): Promise<SealEpochKey>;
  /** A file from this device, else downloaded and checked; null when it is nowhere. */
  loadBlob(hash: string): Promise<Blob | null>;
  /** Queues a stored file for upload. */
  uploadBlob(hash: string): void;
  /** A REST request to the server (resolves on 2xx, throws `WorkspaceRequestError` otherwise). */
  request(path: string, body: unknown, method?: "POST" | "PUT"): Promise<unknown>;
  /** Hands a sealed database's row numbering to the server (failures ignored). */
  handOverNumbering?(dbId: string, db: Y.Doc): Promise<void>;
  onProgress?(done: number, total: number): void;
}

export interface RunResult {
  total: number;
  done: number;
  error?: string;
}

class RunError extends Error {}

export function runErrorText(err: unknown): string {
  if (err instanceof WorkspaceRequestError && err.status === 0) return TEXTS.offline;
  if (err instanceof Error && err.message) return err.message;
  return TEXTS.generic;
}

const docNameOf = (ws: string, t: Target) => (t.kind === "db" ? dbDocName(ws, t.id) : pageDocName(ws, t.id));
const base = (ws: string) => `/api/v1/workspaces/${encodeURIComponent(ws)}/e2ee`;

/** Runs `work` over the items with a few workers; the first failure stops the rest from starting. */
async function pool<T>(items: readonly T[], work: (item: T) => Promise<void>): Promise<unknown> {
  let next = 0;
  let failure: unknown = null;
  const worker = async () => {
    while (failure === null && next < items.length) {
      const item = items[next++];
      try {
        await work(item);
      } catch (err) {
        failure ??= err;
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(RUN_WORKERS, items.length) }, worker));
  return failure;
}

const chunks = <T>(list: readonly T[]): T[][] => {
  const out: T[][] = [];
  for (let i = 0; i < list.length; i += BATCH) out.push(list.slice(i, i + BATCH));
  return out;
};

/** Every text value of a document (attributes, map values, array items, at any depth) mapped through `swap`. */
export function rewriteTextValues(doc: Y.Doc, swap: (text: string) => string | null): void {
  const visit = (type: unknown) => {
    if (type instanceof Y.XmlElement || type instanceof Y.XmlFragment) {
      if (type instanceof Y.XmlElement) {
        for (const [k, v] of Object.entries(type.getAttributes())) {
          const next = typeof v === "string" ? swap(v) : null;
          if (next !== null) type.setAttribute(k, next as never);
        }
      }
      type.toArray().forEach(visit);
    } else if (type instanceof Y.Map) {
      for (const [k, v] of [...type.entries()]) {
        const next = typeof v === "string" ? swap(v) : null;
        if (next !== null) type.set(k, next);
        else visit(v);
      }
    } else if (type instanceof Y.Array) {
      const values = type.toArray();
      for (let i = 0; i < values.length; i++) {
        const v = values[i];
        const next = typeof v === "string" ? swap(v) : null;
        if (next !== null) {
          type.delete(i, 1);
          type.insert(i, [next]);
        } else visit(v);
      }
    }
  };
  for (const type of doc.share.values()) visit(type);
}

/** A copy of a document with its root types read as the original's kinds. */
function copyOf(doc: Y.Doc): Y.Doc {
  const copy = new Y.Doc({ gc: false });
  Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
  for (const [name, type] of doc.share) copy.get(name, type.constructor as never);
  return copy;
}

/** The file references a document holds, by kind. */
const fileRefs = (doc: Y.Doc) => blobMentions(Y.encodeStateAsUpdate(doc));

const isEmpty = (doc: Y.Doc) => doc.store.clients.size === 0;

// --- encrypting ---

async function sealTarget(deps: RunDeps, target: Target, key: SealEpochKey): Promise<void> {
  const name = docNameOf(deps.workspaceId, target);
  const outerName = sealedDocName(name);
  const plain = await deps.docs.open(name);
  let outer: DocHandle | null = null;
  try {
    if (!(await deps.engine.whenSynced(name, LOAD_MS))) throw new RunError(TEXTS.load);
    if (isEmpty(plain.doc)) return;
    outer = await deps.docs.open(outerName);
    const entries = outer.doc.getArray<Uint8Array>("entries");
    const stored = await deps.store.getMeta<BridgeState>(SEALED_META_PREFIX + outerName);
    if (!stored || listEntries(entries).length === 0) {
      const sealedOf = new Map<string, string>();
      for (const hash of fileRefs(plain.doc).plain) {
        const file = await deps.loadBlob(hash).catch(() => null);
        if (!file) continue;
        const sealed = await sealFile(file, { current: async () => key });
        const { hash: sealedHash } = await deps.store.putBlob(sealed);
        deps.uploadBlob(sealedHash);
        sealedOf.set(hash, sealedHash);
      }
      const copy = copyOf(plain.doc);
      copy.transact(() =>
        rewriteTextValues(copy, (text) => {
          const ref = parseBlobRef(text);
          const to = ref && !ref.sealed ? sealedOf.get(ref.hash) : undefined;
          return to ? blobRefText(to, true) : null;
        }),
      );
      const record = await sealEntry({
        key: key.key,
        epoch: key.epoch,
        kind: "snapshot",
        plaintext: Y.encodeStateAsUpdate(copy),
        docKind: target.kind === "db" ? "edb" : "epage",
        docId: target.id,
      });
      const before = Y.encodeStateVector(outer.doc);
      const refs = fileRefs(copy).sealed;
      outer.doc.transact(() => {
        outer!.doc.getMap<number>("header").set("v", 1);
        entries.push([record]);
        const map = outer!.doc.getMap<number>("refs");
        for (const h of refs) map.set(`blob:${h}`, 1);
      }, SEALED_BRIDGE);
      await deps.store.setMeta(SEALED_META_PREFIX + outerName, { sv: toBase64(Y.encodeStateVector(copy)), applied: toBase64(before) } satisfies BridgeState);
      copy.destroy();
    }
    if (!(await deps.engine.whenSent(outerName, SEND_MS))) throw new RunError(TEXTS.uploadSealed);
  } finally {
    outer?.release();
    plain.release();
  }
}

export async function encryptTargets(deps: RunDeps, targets: readonly Target[]): Promise<RunResult> {
  const total = targets.length;
  if (total > MAX_RUN_TARGETS) return { total, done: 0, error: TEXTS.tooManyEncrypt };
  let key: SealEpochKey;
  try {
    key = await deps.ensureEpoch();
  } catch (err) {
    return { total, done: 0, error: runErrorText(err) };
  }
  let steps = 0;
  const step = () => deps.onProgress?.(++steps, total * 2);
  const ok: Target[] = [];
  const failure = await pool(targets, async (t) => {
    await sealTarget(deps, t, key);
    ok.push(t);
    step();
  });
  let error = failure === null ? undefined : runErrorText(failure);
  const sealed: string[] = [];
  for (const batch of chunks(ok)) {
    try {
      const reply = (await deps.request(`${base(deps.workspaceId)}/seal`, { docs: batch.map((t) => ({ id: t.id, kind: t.kind })) })) as { sealed?: unknown };
      const ids = Array.isArray(reply?.sealed) ? reply.sealed.filter((x): x is string => typeof x === "string") : [];
      sealed.push(...ids);
      for (let i = 0; i < batch.length; i++) step();
    } catch (err) {
      error ??= runErrorText(err);
      break;
    }
  }
  if (sealed.length) setEncrypted(deps.indexDoc, sealed, true);
  for (const t of ok) {
    if (t.kind !== "db" || !sealed.includes(t.id) || !deps.handOverNumbering) continue;
    try {
      const h = await deps.docs.open(docNameOf(deps.workspaceId, t));
      try {
        await deps.handOverNumbering(t.id, h.doc);
      } finally {
        h.release();
      }
    } catch {
      // Numbering is handed over again when the database's settings change.
    }
  }
  return { total, done: sealed.length, ...(error ? { error } : {}) };
}

// --- decrypting ---

interface Checked {
  target: Target;
  name: string;
  handle: DocHandle;
  /** sealed hash -> plain hash */
  files: Map<string, string>;
}

async function checkTarget(deps: RunDeps, target: Target): Promise<Checked> {
  const name = docNameOf(deps.workspaceId, target);
  const handle = await deps.docs.open(name);
  const checked: Checked = { target, name, handle, files: new Map() };
  await deps.engine.sealed.whenReady(name);
  if (!(await deps.engine.whenSynced(sealedDocName(name), LOAD_MS))) throw Object.assign(new RunError(TEXTS.load), { checked });
  const bridge = deps.engine.sealed.bridgeFor(name);
  if (!bridge) throw Object.assign(new RunError(TEXTS.noBridge), { checked });
  const { waiting, unreadable } = await bridge.settle();
  if (waiting) throw Object.assign(new RunError(TEXTS.waiting), { checked });
  if (unreadable) throw Object.assign(new RunError(TEXTS.unreadable), { checked });
  for (const hash of fileRefs(handle.doc).sealed) {
    const sealed = await deps.loadBlob(hash).catch(() => null);
    if (!sealed) throw Object.assign(new RunError(TEXTS.fileMissing), { checked });
    let plain: Blob;
    try {
      plain = await openSealedFile(sealed, deps.keys);
    } catch {
      throw Object.assign(new RunError(TEXTS.fileUnreadable), { checked });
    }
    checked.files.set(hash, (await deps.store.putBlob(plain)).hash);
  }
  return checked;
}

export async function decryptTargets(deps: RunDeps, targets: readonly Target[]): Promise<RunResult> {
  const total = targets.length;
  if (total > MAX_RUN_TARGETS) return { total, done: 0, error: TEXTS.tooManyDecrypt };
  if (!(await deps.keys.current().catch(() => null))) return { total, done: 0, error: TEXTS.noKey };
  const checked = new Map<string, Checked>();
  let done = 0;
  let error: string | undefined;
  let steps = 0;
  const step = () => deps.onProgress?.(++steps, total * 2);
  try {
    const failure = await pool(targets, async (t) => {
      try {
        checked.set(t.id, await checkTarget(deps, t));
        step();
      } catch (err) {
        const c = (err as { checked?: Checked }).checked;
        if (c) checked.set(t.id, c);
        throw err;
      }
    });
    if (failure !== null) return { total, done: 0, error: runErrorText(failure) };

    // Start unsealing; a batch the server refuses as not sealed goes one by one.
    const started: string[] = [];
    const alreadyPlain: string[] = [];
    const start = async (ids: string[]) =>
      ((await deps.request(`${base(deps.workspaceId)}/unseal/start`, { docs: ids.map((id) => ({ id })) })) as { unsealing?: string[] }).unsealing ?? [];
    outer: for (const batch of chunks(targets.map((t) => t.id))) {
      try {
        started.push(...(await start(batch)));
      } catch (err) {
        if (!(err instanceof WorkspaceRequestError && err.code === "NOT_SEALED")) {
          error = runErrorText(err);
          break;
        }
        for (const id of batch) {
          try {
            started.push(...(await start([id])));
          } catch (one) {
            if (one instanceof WorkspaceRequestError && one.code === "NOT_SEALED") alreadyPlain.push(id);
            else {
              error = runErrorText(one);
              break outer;
            }
          }
        }
      }
    }
    if (alreadyPlain.length) setEncrypted(deps.indexDoc, alreadyPlain, false);

    // Write the plain form and sync it.
    const synced: string[] = [];
    if (!error) {
      const failed = await pool(started, async (id) => {
        const c = checked.get(id);
        if (!c) return;
        for (const plainHash of c.files.values()) deps.uploadBlob(plainHash);
        deps.engine.sealed.setPlain(c.name, true);
        c.handle.doc.transact(
          () =>
            rewriteTextValues(c.handle.doc, (text) => {
              const ref = parseBlobRef(text);
              const to = ref?.sealed ? c.files.get(ref.hash) : undefined;
              return to ? blobRefText(to) : null;
            }),
          E2EE_DECRYPT,
        );
        if (!(await deps.engine.whenSent(c.name, SEND_MS))) throw new RunError(TEXTS.uploadPlain);
        synced.push(id);
        step();
      });
      if (failed !== null) error = runErrorText(failed);
    }

    const finished: string[] = [];
    for (const batch of chunks(synced)) {
      try {
        const reply = (await deps.request(`${base(deps.workspaceId)}/unseal/finish`, { docs: batch.map((id) => ({ id })) })) as { unsealed?: string[] };
        finished.push(...(reply.unsealed ?? []));
      } catch (err) {
        error ??= runErrorText(err);
        break;
      }
    }
    if (finished.length) setEncrypted(deps.indexDoc, finished, false);
    done = finished.length + alreadyPlain.length;

    for (const id of [...finished, ...alreadyPlain]) {
      const c = checked.get(id);
      if (!c) continue;
      deps.engine.sealed.setPlain(c.name, false);
      const outerName = sealedDocName(c.name);
      await deps.store.deleteDoc?.(outerName).catch(() => {});
      await deps.store.setMeta(SEALED_META_PREFIX + outerName, null).catch(() => {});
    }
    return { total, done, ...(error ? { error } : {}) };
  } finally {
    for (const c of checked.values()) c.handle.release();
  }
}
