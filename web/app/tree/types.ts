// What the tree actions need from the open workspace, and what they offer.
import type * as Y from "yjs";
import type { JsonNode } from "@/content/blocks";
import type { IndexNode, NodeMode, Placement, SpecialFolderRole } from "@/content/index-doc";
import type { DocHandle } from "@/sync/doc-manager";
import type { ReadOnlyReason } from "@/app/workspace-access";

export interface NoticeButton {
  label: string;
  run(): void;
}

/** A short message at the bottom of the window, with up to two buttons. */
export interface TreeNotice {
  message: string;
  tone?: "info" | "success" | "error";
  buttons?: NoticeButton[];
}

export interface OpenOptions {
  /** Replace the history entry instead of adding one. */
  replace?: boolean;
  /** The address fragment (a block id), without "#". */
  hash?: string;
}

export interface TreeNavigation {
  page(id: string, options?: OpenOptions): void;
  database(id: string, options?: OpenOptions): void;
  /** The folder listing of a folder. */
  folder(id: string): void;
}

export interface TreeDocs {
  openPage(id: string): Promise<DocHandle>;
  openDatabase(id: string): Promise<DocHandle>;
  /** Forgets loaded copies and queued writes of documents deleted for good. */
  drop?(names: readonly string[]): Promise<void>;
}

export interface TreeStore {
  deleteDoc(name: string): Promise<unknown>;
  setMeta(key: string, value: unknown): Promise<unknown>;
}

export interface TreeEncryption {
  /** Whether encrypted pages are unlocked on this device. */
  unlocked(): boolean;
  /**
   * While the lock state is still being read (just after start): a promise of
   * whether they are unlocked, once known. Undefined when it is known.
   */
  settling?(): Promise<boolean> | undefined;
  /** Opens the dialog that encrypts one node. */
  openDialog(id: string): void;
}

export interface TreeActionDeps {
  workspaceId: string;
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  userId: string;
  docs: TreeDocs;
  store: TreeStore;
  /** The workspace's undo history over the index; null where there is none. */
  undo: Y.UndoManager | null;
  navigate: TreeNavigation;
  /** The sidebar's renaming state: the id of the row being renamed, or null. */
  renaming: { set(id: string | null): void };
  access: { readOnly: boolean; reason: ReadOnlyReason | null };
  notify(notice: TreeNotice): void;
  encryption?: TreeEncryption;
  /** The web engine's language, for journal titles. */
  locale?: string;
  /** The application's base address; the link actions put it in front. */
  baseUrl?: string;
  copyText?(text: string): Promise<void>;
  /** Forgets the remembered scroll position of a page that is no longer pinned. */
  forgetScroll?(pageId: string): void;
  /** Today's local date as YYYY-MM-DD. */
  today?(): string;
}

export interface TreeActions {
  openPage(id: string): void;
  openDatabase(id: string): void;
  openNode(id: string): void;
  newPage(parentId?: string | null): IndexNode | null;
  createCanvasUnder(parentId?: string | null): IndexNode | null;
  setPageMode(id: string, mode: NodeMode | null, anchor?: string): void;
  newDatabase(parentId?: string | null): IndexNode | null;
  createDatabaseUnder(
    parentId: string | null | undefined,
    title?: string,
    view?: "table" | "kanban",
    journalDate?: string,
  ): Promise<string | null>;
  newFolder(parentId?: string | null): IndexNode | null;
  rename(id: string, title: string): void;
  duplicate(id: string): Promise<IndexNode | null>;
  trash(id: string): void;
  restore(id: string): void;
  archive(id: string): void;
  unarchive(id: string): void;
  moveTo(id: string, parentId: string | null): boolean;
  dropMove(id: string, parentId: string | null, at: Placement): boolean;
  moveFavorite(id: string, position: number): void;
  toggleFavorite(id: string): void;
  togglePin(id: string): void;
  movePin(id: string, at: { before: string } | { after: string }): void;
  setFullWidth(id: string, flag: boolean): void;
  markReviewed(id: string): void;
  setIcon(id: string, icon: string | null): void;
  setRole(role: SpecialFolderRole, id: string | null): void;
  deleteForever(id: string): Promise<void>;
  emptyTrash(): Promise<void>;
  openJournal(date?: string): void;
  createSubPage(
    parentId: string | null | undefined,
    title?: string,
    blocks?: readonly JsonNode[],
    journalDate?: string,
  ): IndexNode | null;
  copyLink(id: string): Promise<void>;
  copyBlockLink(pageId: string, blockId: string): Promise<void>;
}
