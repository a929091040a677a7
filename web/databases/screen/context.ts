// The database context one open container builds and its screens read:
// the documents, the shared facade, undo, the action layer, people and the
// read-only state.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type * as Y from "yjs";
import { getNode } from "@/content/index-doc";
import { isInitialised, layoutVersion } from "../doc";
import { deviceTimeZone } from "../dates";
import { pageLocale } from "@/app/format/locale";
import { createDatabaseDocument } from "../create";
import { migrateRows } from "../migrate";
import { runLocalNumbering } from "../numbering";
import { followEncryptedNumbering, type ServerRequest } from "../server-numbering";
import { openDatabase, type DatabaseFacade } from "../observe";
import type { DatabaseSnapshot } from "../snapshot";
import { createCombinedUndo, createDatabaseUndoManager, type CombinedUndo } from "../undo";
import { createViewOverrides, type ViewOverrides } from "../views/overrides";
import { createDatabaseActions, type DatabaseActions, type Notice } from "./actions";
import { contextPeople } from "./people";

export interface Person {
  id: string;
  name: string;
}

export interface DatabaseContextValue {
  workspaceId: string;
  dbId: string;
  db: Y.Doc;
  index: Y.Doc;
  facade: DatabaseFacade;
  undo: CombinedUndo;
  actions: DatabaseActions;
  readOnly: boolean;
  readOnlyHint: string;
  userId: string;
  people: Person[];
  userName: (id: string) => string;
  locale: string;
  timeZone: string;
  overrides: ViewOverrides;
  /** Grows when a reader's own view settings change. */
  overrideVersion: number;
  openRow: (rowId: string) => void;
}

export const DatabaseContext = createContext<DatabaseContextValue | null>(null);

export function useDatabase(): DatabaseContextValue {
  const v = useContext(DatabaseContext);
  if (!v) throw new Error("useDatabase must be used inside a database container");
  return v;
}

/** The facade's current snapshot, re-read on every change. */
export function useSnapshot(facade: DatabaseFacade): DatabaseSnapshot {
  return useSyncExternalStore(
    (cb) => facade.subscribeAny(cb),
    () => facade.snapshot(),
    () => facade.snapshot(),
  );
}

export interface DocumentSource {
  openDatabase(id: string): Promise<{ doc: Y.Doc; release(): void }>;
  /** Page documents, for the bodies of row templates. */
  openPage?(id: string): Promise<{ doc: Y.Doc; release(): void }>;
}

export interface ContainerInput {
  workspaceId: string;
  dbId: string;
  docs: DocumentSource;
  index: Y.Doc;
  indexUndo: Y.UndoManager;
  userId: string;
  /** The workspace lives on a server. */
  server: boolean;
  /** The server's REST helper: an encrypted database gets its row numbers through it. */
  request?: ServerRequest;
  workspaceReadOnly: boolean;
  workspaceHint: string;
  /** Locked by the host (a trashed database, a read-only page): the hint to show. */
  lock: string | null;
  notify: (n: Notice) => void;
  openRow: (rowId: string) => void;
  /** Deletes a template's body document. */
  deleteBody?: (templateId: string) => Promise<void>;
  /** The workspace's members' names by user id, on a server workspace that syncs; otherwise only the user, as "Me". */
  members?: ReadonlyMap<string, string> | null;
}

/** The web engine's language when the runtime accepts it ("C" it does not), else "en-US". */
export const appLocale = (): string => pageLocale();

export { deviceTimeZone } from "../dates";

/** Whether this device sets up an empty database document itself. */
export function maySeed(index: Y.Doc, dbId: string, userId: string, writable: boolean, server: boolean): boolean {
  if (!writable || server) return false;
  const node = getNode(index, dbId);
  return !!node && node.kind === "database" && node.createdBy === userId;
}

interface Live {
  facade: DatabaseFacade;
  undo: CombinedUndo;
  overrides: ViewOverrides;
}

type Opened = { doc: Y.Doc; release(): void };

/** Opens the database document and waits until it is set up; null while loading. */
function useSeededDocument(input: ContainerInput): Y.Doc | null {
  const { docs, dbId, index, userId, server } = input;
  const writable = !input.workspaceReadOnly && input.lock === null;
  const [doc, setDoc] = useState<Y.Doc | null>(null);
  useEffect(() => {
    let live = true;
    let handle: Opened | null = null;
    let off = () => {};
    setDoc(null);
    docs
      .openDatabase(dbId)
      .then((h) => {
        if (!live) {
          h.release();
          return;
        }
        handle = h;
        const ready = () => {
          if (!isInitialised(h.doc)) return false;
          off();
          setDoc(h.doc);
          return true;
        };
        if (ready()) return;
        if (maySeed(index, dbId, userId, writable, server)) {
          createDatabaseDocument(h.doc, userId, "table");
          if (ready()) return;
        }
        const onUpdate = () => void ready();
        h.doc.on("update", onUpdate);
        off = () => h.doc.off("update", onUpdate);
      })
      // A document that cannot be opened leaves the loading content.
      .catch(() => {});
    return () => {
      live = false;
      off();
      handle?.release();
    };
    // The seeding rule is read once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [docs, dbId, index]);
  return doc;
}

/** Builds the database context for an open container; null while the document loads. */
export function useDatabaseContainer(input: ContainerInput): DatabaseContextValue | null {
  const doc = useSeededDocument(input);
  const { index, dbId, userId, indexUndo } = input;
  const readOnly = input.workspaceReadOnly || input.lock !== null;
  const readOnlyHint = input.lock ?? input.workspaceHint;
  const [overrideVersion, setOverrideVersion] = useState(0);
  const locale = useMemo(appLocale, []);
  const timeZone = useMemo(deviceTimeZone, []);

  const [live, setLive] = useState<Live | null>(null);
  useEffect(() => {
    if (!doc) {
      setLive(null);
      return;
    }
    const facade = openDatabase(doc, index, dbId);
    const dbUndo = createDatabaseUndoManager(doc);
    const undo = createCombinedUndo();
    const offs = [undo.add(indexUndo), undo.add(dbUndo)];
    setLive({ facade, undo, overrides: createViewOverrides() });
    return () => {
      for (const off of offs) off();
      dbUndo.destroy();
      facade.destroy();
    };
  }, [doc, index, dbId, indexUndo]);

  // Background duties: the row migration, local numbering, and an encrypted database's numbering on a server.
  useEffect(() => {
    if (!doc || readOnly) return;
    if (layoutVersion(doc) < 2) {
      try {
        migrateRows(index, doc, dbId, userId);
      } catch {
        // Left for the next opening.
      }
    }
    if (input.server) {
      const request = input.request;
      return request ? followEncryptedNumbering({ db: doc, index, workspaceId: input.workspaceId, dbId, request }) : undefined;
    }
    const number = () => runLocalNumbering(doc, index, dbId, () => true);
    number();
    doc.on("update", number);
    return () => doc.off("update", number);
  }, [doc, index, dbId, userId, readOnly, input.server, input.request, input.workspaceId]);

  const [stateRef] = useState(() => ({ readOnly, readOnlyHint }));
  stateRef.readOnly = readOnly;
  stateRef.readOnlyHint = readOnlyHint;

  return useMemo(() => {
    if (!doc || !live || live.facade === undefined) return null;
    const { people, userName } = contextPeople(userId, input.members);
    const actions = createDatabaseActions({
      index,
      db: doc,
      dbId,
      userId,
      undo: live.undo,
      readOnly: () => stateRef.readOnly,
      readOnlyHint: () => stateRef.readOnlyHint,
      notify: input.notify,
      locale,
      timeZone,
      localNumbering: !input.server,
      ...(input.deleteBody ? { deleteBody: input.deleteBody } : {}),
      ...(input.docs.openPage ? { bodies: { openPage: (id: string) => input.docs.openPage!(id) } } : {}),
      overrides: live.overrides,
      onOverride: () => setOverrideVersion((n) => n + 1),
    });
    return {
      workspaceId: input.workspaceId,
      dbId,
      db: doc,
      index,
      facade: live.facade,
      undo: live.undo,
      actions,
      readOnly,
      readOnlyHint,
      userId,
      people,
      userName,
      locale,
      timeZone,
      overrides: live.overrides,
      overrideVersion,
      openRow: input.openRow,
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc, live, readOnly, readOnlyHint, overrideVersion, input.openRow, input.notify, input.members]);
}
