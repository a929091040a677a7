// The one set of actions that create, open, move, rename, trash and delete
// pages, folders and databases, with what the interface needs around the
// index operations: placement, opening, expanding the parent, seeding the
// body, encryption inheritance, notices with Undo and document clean-up.
import type * as Y from "yjs";
import { appendBlocks, seedEmptyPage, type JsonNode } from "@/content/blocks";
import { todayDate } from "@/content/ids";
import {
  archiveNode,
  createNode,
  getNode,
  inboxTarget,
  moveNode,
  nodeTitle,
  openJournalDay,
  renameNode,
  restoreNode,
  setEncrypted,
  setNodeFullWidth,
  setNodeIcon,
  setNodeMode,
  setReviewed,
  setSpecialFolder,
  trashItems,
  trashNode,
  unarchiveNode,
  TreeCycleError,
  TreeKindError,
  type CreateNodeInput,
  type IndexNode,
  type NodeKind,
  type Placement,
} from "@/content/index-doc";
import { EDITOR_SEED, LOCAL, REPAIR } from "@/content/origins";
import {
  anchorForPosition,
  favoriteIds,
  isPinned,
  moveFavorite,
  movePin,
  setExpanded,
  toggleFavorite,
  togglePin,
} from "@/content/user-doc";
import { deleteForever } from "./delete-forever";
import { duplicatePage } from "./duplicate";
import { inheritance, isEncryptedContainer, LOCKED_NOTICE } from "./encryption";
import type { NoticeButton, TreeActionDeps, TreeActions, TreeNotice } from "./types";

export const CANT_MOVE_NOTICE = "It can't be moved there";

export function createTreeActions(deps: TreeActionDeps): TreeActions {
  const { indexDoc, userDoc, userId, docs, navigate, notify, workspaceId } = deps;
  const unlocked = () => deps.encryption?.unlocked() ?? false;
  const locale = deps.locale;

  /** Runs one index change as its own undo step. */
  const step = <T>(fn: () => T): T => {
    deps.undo?.stopCapturing();
    try {
      let out!: T;
      indexDoc.transact(() => {
        out = fn();
      }, LOCAL);
      return out;
    } finally {
      deps.undo?.stopCapturing();
    }
  };
  const undoButton: NoticeButton = { label: "Undo", run: () => void deps.undo?.undo() };
  const withUndo = (message: string): TreeNotice => ({ message, buttons: deps.undo ? [undoButton] : [] });

  const expand = (parentId: string | null) => {
    if (parentId !== null) setExpanded(userDoc, parentId, true);
  };

  /** In the background: errors leave the body to be seeded when first opened. */
  const withPage = (id: string, fn: (doc: Y.Doc) => void) => {
    void docs
      .openPage(id)
      .then((h) => {
        try {
          fn(h.doc);
        } finally {
          h.release();
        }
      })
      .catch(() => {});
  };
  const seed = (id: string) => withPage(id, (doc) => seedEmptyPage(doc));

  const initDatabase = async (id: string, view: "table" | "kanban") => {
    // The database model loads with the first database made.
    const [h, { createDatabaseDocument }] = await Promise.all([docs.openDatabase(id), import("@/databases/create")]);
    try {
      createDatabaseDocument(h.doc, userId, view);
    } finally {
      h.release();
    }
  };

  /** Creates a page or database under a parent with encryption inheritance, in one undo step. */
  const createUnder = (kind: NodeKind, parentId: string | null, input: Partial<CreateNodeInput> = {}): IndexNode => {
    let decided = kind === "folder" ? "plain" : inheritance(indexDoc, userDoc, parentId, unlocked());
    // Just after start the lock state may not be known yet: the node starts
    // encrypted (nothing of it leaves the device in the clear) and turns
    // plain with the locked notice only if the device turns out locked.
    const settling = decided === "blocked" ? deps.encryption?.settling?.() : undefined;
    if (settling) decided = "encrypt";
    const node = step(() => {
      const created = createNode(indexDoc, { ...input, kind, parentId, userId });
      if (decided === "encrypt") setEncrypted(indexDoc, [created.id], true);
      return created;
    });
    if (decided === "blocked") notify({ message: LOCKED_NOTICE });
    void settling?.then((open) => {
      if (open || getNode(indexDoc, node.id)?.encrypted !== true) return;
      indexDoc.transact(() => setEncrypted(indexDoc, [node.id], false), REPAIR);
      notify({ message: LOCKED_NOTICE });
    });
    expand(parentId);
    return getNode(indexDoc, node.id) ?? node;
  };

  /** The given parent when it exists, else the day's journal page, else the root. */
  const resolveParent = (parentId: string | null | undefined, journalDate?: string): string | null => {
    if (parentId && getNode(indexDoc, parentId)) return parentId;
    if (journalDate) return step(() => openJournalDay(indexDoc, journalDate, locale, userId)).id;
    return null;
  };

  const openNode = (id: string) => {
    const node = getNode(indexDoc, id);
    if (node?.kind === "folder") navigate.folder(id);
    else if (node?.kind === "database") navigate.database(id);
    else navigate.page(id);
  };

  const movedMessage = (parentId: string | null) => {
    const target = parentId === null ? null : getNode(indexDoc, parentId);
    return target ? `Moved to "${nodeTitle(target, locale)}"` : "Moved to the workspace root";
  };

  /** The Undo notice, or the encryption notice when the node went under an encrypted parent in the clear. */
  const afterMove = (id: string, parentId: string | null, message: string) => {
    const node = getNode(indexDoc, id);
    if (node && node.kind !== "folder" && !node.encrypted && isEncryptedContainer(indexDoc, parentId)) {
      const buttons: NoticeButton[] = [{ label: "Encrypt it too", run: () => deps.encryption?.openDialog(id) }];
      if (deps.undo) buttons.push(undoButton);
      notify({ message: `${message}. It isn't encrypted.`, buttons });
    } else notify(withUndo(message));
  };

  /** Moves, answering false for a cycle or a kind error. */
  const tryMove = (id: string, parentId: string | null, at: Placement): boolean => {
    try {
      step(() => moveNode(indexDoc, id, parentId, at));
      return true;
    } catch (err) {
      if (err instanceof TreeCycleError || err instanceof TreeKindError) return false;
      throw err;
    }
  };

  const copy = async (text: string) => {
    try {
      if (!deps.copyText) throw new Error("no clipboard");
      await deps.copyText(text);
      notify({ message: "Link copied", tone: "success" });
    } catch {
      notify({ message: "Could not copy the link", tone: "error" });
    }
  };
  const base = () => `${(deps.baseUrl ?? "").replace(/\/+$/, "")}/w/${workspaceId}`;
  const linkOf = (id: string) => {
    const kind = getNode(indexDoc, id)?.kind;
    return `${base()}/${kind === "database" ? "d" : "p"}/${id}`;
  };

  const newPageLike = (parentId: string | null | undefined, mode?: "canvas") => {
    const parent = parentId === undefined ? inboxTarget(indexDoc) : parentId;
    const node = createUnder("page", parent, mode ? { mode } : {});
    seed(node.id);
    navigate.page(node.id);
    return node;
  };

  return {
    openPage: (id) => navigate.page(id),
    openDatabase: (id) => navigate.database(id),
    openNode,

    newPage: (parentId) => newPageLike(parentId),
    createCanvasUnder: (parentId) => newPageLike(parentId, "canvas"),

    setPageMode(id, mode, anchor) {
      step(() => setNodeMode(indexDoc, id, mode));
      navigate.page(id, { replace: true, ...(anchor ? { hash: anchor } : {}) });
    },

    newDatabase(parentId) {
      const parent = parentId === undefined ? inboxTarget(indexDoc) : parentId;
      const node = createUnder("database", parent);
      void initDatabase(node.id, "table").catch(() => {});
      navigate.database(node.id);
      return node;
    },

    async createDatabaseUnder(parentId, title, view = "table", journalDate) {
      const parent = resolveParent(parentId, journalDate);
      const node = createUnder("database", parent, title ? { title } : {});
      await initDatabase(node.id, view).catch(() => {});
      return node.id;
    },

    newFolder(parentId = null) {
      const node = step(() => createNode(indexDoc, { kind: "folder", parentId, userId }));
      expand(parentId);
      deps.renaming.set(node.id);
      return node;
    },

    rename: (id, title) => step(() => renameNode(indexDoc, id, title)),

    async duplicate(id) {
      const open = unlocked() || ((await deps.encryption?.settling?.()) ?? false);
      const copyNode = await duplicatePage(
        { indexDoc, userDoc, userId, docs, unlocked: open, step, notify },
        id,
      );
      if (copyNode) {
        seed(copyNode.id);
        navigate.page(copyNode.id);
      }
      return copyNode;
    },

    trash(id) {
      step(() => trashNode(indexDoc, id));
      notify(withUndo("Moved to trash"));
    },
    restore(id) {
      step(() => restoreNode(indexDoc, id));
      notify({ message: "Restored", tone: "success" });
    },
    archive(id) {
      step(() => archiveNode(indexDoc, id));
      notify(withUndo("Archived"));
    },
    unarchive(id) {
      step(() => unarchiveNode(indexDoc, id));
      notify(withUndo("Moved out of the archive"));
    },

    moveTo(id, parentId) {
      if (!tryMove(id, parentId, {})) {
        notify({ message: CANT_MOVE_NOTICE, tone: "error" });
        return false;
      }
      expand(parentId);
      afterMove(id, parentId, movedMessage(parentId));
      return true;
    },

    dropMove(id, parentId, at) {
      const before = getNode(indexDoc, id);
      if (!before || !tryMove(id, parentId, at)) return false;
      expand(parentId);
      const message =
        before.parentId === parentId ? `Moved "${nodeTitle(before, locale)}"` : movedMessage(parentId);
      afterMove(id, parentId, message);
      return true;
    },

    moveFavorite(id, position) {
      const others = favoriteIds(userDoc).filter((f) => f !== id);
      const anchor = anchorForPosition(others, Math.max(0, Math.min(position, others.length)));
      if (anchor) moveFavorite(userDoc, id, anchor);
    },
    toggleFavorite: (id) => void toggleFavorite(userDoc, id),
    togglePin(id) {
      const wasPinned = isPinned(userDoc, id);
      togglePin(userDoc, id);
      if (wasPinned) deps.forgetScroll?.(id);
    },
    movePin: (id, at) => movePin(userDoc, id, at),

    setFullWidth: (id, flag) => step(() => setNodeFullWidth(indexDoc, id, flag)),
    markReviewed: (id) => void step(() => setReviewed(indexDoc, id, true)),
    setIcon: (id, icon) => step(() => setNodeIcon(indexDoc, id, icon)),
    setRole: (role, id) => step(() => setSpecialFolder(indexDoc, role, id)),

    deleteForever: async (id) => void (await deleteForever(deps, [id])),
    emptyTrash: async () => void (await deleteForever(deps, trashItems(indexDoc).map((n) => n.id))),

    openJournal(date) {
      const day = date ?? (deps.today ?? todayDate)();
      const node = step(() => openJournalDay(indexDoc, day, locale, userId));
      seed(node.id);
      navigate.page(node.id);
    },

    createSubPage(parentId, title, blocks, journalDate) {
      const parent = resolveParent(parentId, journalDate);
      const node = createUnder("page", parent, title ? { title } : {});
      withPage(node.id, (doc) => {
        if (blocks && blocks.length > 0) doc.transact(() => appendBlocks(doc, blocks as JsonNode[], EDITOR_SEED), EDITOR_SEED);
        else seedEmptyPage(doc);
      });
      return node;
    },

    copyLink: (id) => copy(linkOf(id)),
    copyBlockLink: (pageId, blockId) => copy(`${base()}/p/${pageId}#${blockId}`),
  };
}
