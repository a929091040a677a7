// Finding a row by its unique id key (for example NV-12) across the
// workspace's databases.
import * as Y from "yjs";
import { getNode, isInTrash, listNodes, nodeTitle, UNTITLED } from "@/content/index-doc";
import { compareByOrder } from "@/content/order";
import { formatRowKey } from "./cells";
import { propertiesMap } from "./doc";
import { readPropertyList } from "./schema-read";
import { readSnapshot } from "./snapshot";
import { parseRowKey } from "./unique-key";

export interface RowKeyHit {
  rowId: string;
  dbId: string;
  dbTitle: string;
  rowTitle: string;
  key: string;
}

export interface RowKeyWorkspace {
  index: Y.Doc;
  /** The stored state of a database that is not open, in a temporary document (or null). */
  loadDatabase(dbId: string): Promise<Y.Doc | null>;
  now?: () => number;
}

export interface RowKeyService {
  lookup(text: string): Promise<RowKeyHit[]>;
  otherOwners(prefix: string, dbId: string): string[];
  /** Tells the service about an open database document; it follows its changes until released. */
  attach(dbId: string, doc: Y.Doc): () => void;
  destroy(): void;
}

const MAX_DATABASES = 100;
const REFILL_AFTER_MS = 30000;

const prefixOf = (doc: Y.Doc): string | null => {
  const p = readPropertyList(doc).find((q) => q.type === "unique_id");
  return p ? (p.prefix ?? "") : null;
};

const services = new WeakMap<Y.Doc, RowKeyService>();

/** The row-key service of a workspace's index document, made on first use. */
export function lookupRowKey(ws: RowKeyWorkspace): RowKeyService {
  let s = services.get(ws.index);
  if (!s) {
    s = createRowKeyService(ws);
    services.set(ws.index, s);
  }
  return s;
}

export function createRowKeyService(ws: RowKeyWorkspace): RowKeyService {
  const { index } = ws;
  const now = ws.now ?? Date.now;
  const prefixes = new Map<string, string | null>();
  const open = new Map<string, { doc: Y.Doc; off: () => void }>();
  let filledAt: number | null = null;
  let filling: Promise<void> | null = null;

  const databases = (): string[] =>
    listNodes(index)
      .filter((n) => n.kind === "database" && !isInTrash(index, n.id))
      .sort(compareByOrder)
      .slice(0, MAX_DATABASES)
      .map((n) => n.id);

  const fill = (): Promise<void> => {
    if (filling) return filling;
    filling = (async () => {
      prefixes.clear();
      for (const id of databases()) {
        const o = open.get(id);
        if (o) {
          prefixes.set(id, prefixOf(o.doc));
          continue;
        }
        try {
          const doc = await ws.loadDatabase(id);
          prefixes.set(id, doc ? prefixOf(doc) : null);
          doc?.destroy();
        } catch {
          prefixes.set(id, null);
        }
      }
      filledAt = now();
    })().finally(() => {
      filling = null;
    });
    return filling;
  };

  const search = async (prefix: string, n: number): Promise<RowKeyHit[]> => {
    const hits: RowKeyHit[] = [];
    for (const [dbId, p] of prefixes) {
      if (p === null || p !== prefix) continue;
      const dbNode = getNode(index, dbId);
      const o = open.get(dbId);
      const doc = o?.doc ?? (await ws.loadDatabase(dbId).catch(() => null));
      if (!doc) continue;
      try {
        const snap = readSnapshot(doc, index, dbId);
        for (const row of snap.rows.values()) {
          if (row.number !== n || row.trashedAt !== undefined) continue;
          const node = getNode(index, row.id);
          if (!node || isInTrash(index, row.id)) continue;
          hits.push({
            rowId: row.id,
            dbId,
            dbTitle: dbNode ? nodeTitle(dbNode) : UNTITLED,
            rowTitle: nodeTitle(node),
            key: formatRowKey(prefix, n),
          });
        }
      } finally {
        if (!o) doc.destroy();
      }
    }
    return hits;
  };

  return {
    async lookup(text) {
      const key = parseRowKey(text.trim());
      if (!key) return [];
      if (filledAt === null) await fill();
      let hits = await search(key.prefix, key.number);
      if (hits.length === 0 && (filledAt === null || now() - filledAt >= REFILL_AFTER_MS)) {
        await fill();
        hits = await search(key.prefix, key.number);
      }
      return hits;
    },
    otherOwners(prefix, dbId) {
      const p = prefix.trim().toUpperCase();
      const out: string[] = [];
      for (const [id, q] of prefixes) {
        if (id === dbId || q !== p) continue;
        const node = getNode(index, id);
        out.push(node ? nodeTitle(node) : UNTITLED);
      }
      return out;
    },
    attach(dbId, doc) {
      open.get(dbId)?.off();
      const update = (): void => {
        prefixes.set(dbId, prefixOf(doc));
      };
      const props = propertiesMap(doc);
      props.observeDeep(update);
      update();
      const off = (): void => props.unobserveDeep(update);
      open.set(dbId, { doc, off });
      return () => {
        if (open.get(dbId)?.doc === doc) {
          off();
          open.delete(dbId);
        }
      };
    },
    destroy() {
      for (const o of open.values()) o.off();
      open.clear();
      prefixes.clear();
      services.delete(index);
    },
  };
}
