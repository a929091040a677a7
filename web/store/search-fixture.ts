// A store over in-process SQLite with a workspace tree and pages, for the
// search and link tests. Never imported by the application itself.

import * as Y from "yjs";
import type { SqlConnection } from "@/store/connection";
import { openNodeSqlite } from "@/store/node-sqlite";
import { migrate } from "@/store/schema";
import { createWorkerStore, type WorkerStore } from "@/store/worker-store";
import { createNode, type CreateNodeInput } from "@/content/index-doc";
import { CONTENT_FIELD, writeTreeToFragment } from "@/content/blocks/ydoc";
import type { JsonNode } from "@/content/blocks/types";

export const WS = "w1";

export interface Fixture {
  conn: SqlConnection;
  store: WorkerStore;
  tree: Y.Doc;
  events: { workspaceId: string; seq: number }[];
  /** Adds a page node (and optionally its document). */
  page(id: string, title: string, content?: JsonNode, input?: Partial<CreateNodeInput>): void;
  /** Replaces the content of a page document with the tree. */
  write(id: string, content: JsonNode): void;
  /** The page's document; its edits are stored as they happen. */
  pageDoc(id: string): Y.Doc;
  op<T = unknown>(name: string, ...args: unknown[]): T;
  flush(): Promise<void>;
  /** A second store over the same database, as after a restart. */
  restart(): WorkerStore;
}

export function createFixture(conn: SqlConnection = openNodeSqlite()): Fixture {
  migrate(conn);
  const events: Fixture["events"] = [];
  const open = () => createWorkerStore(conn, { onLinks: (workspaceId, seq) => events.push({ workspaceId, seq }) });
  const store = open();
  const tree = new Y.Doc();
  tree.on("update", (update: Uint8Array) => store.docs.appendUpdates(`ws:${WS}:index`, [update]));
  const pages = new Map<string, Y.Doc>();
  const pageDoc = (id: string) => {
    let doc = pages.get(id);
    if (!doc) {
      const created = new Y.Doc();
      created.on("update", (update: Uint8Array) => store.docs.appendUpdates(`ws:${WS}:page:${id}`, [update]));
      pages.set(id, created);
      doc = created;
    }
    return doc;
  };
  const write = (id: string, content: JsonNode) => {
    const doc = pageDoc(id);
    doc.transact(() => {
      const fragment = doc.getXmlFragment(CONTENT_FIELD);
      fragment.delete(0, fragment.length);
      writeTreeToFragment(fragment, content);
    });
  };
  return {
    conn,
    store,
    tree,
    events,
    page(id, title, content, input = {}) {
      createNode(tree, { id, title, kind: "page", ...input });
      if (content) write(id, content);
    },
    write,
    pageDoc,
    op<T>(name: string, ...args: unknown[]) {
      return (store.operation(name) as (...a: unknown[]) => T)(...args);
    },
    flush: () => store.search.flush(),
    restart: open,
  };
}
