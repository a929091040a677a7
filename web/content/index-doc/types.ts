// Shape of the workspace index document: the node tree, the workspace
// settings and the page templates.

export type NodeKind = "page" | "folder" | "database";
export const NODE_KINDS: readonly NodeKind[] = ["page", "folder", "database"];

export type CoverKind = "gallery" | "blob" | "url";
export const COVER_KINDS: readonly CoverKind[] = ["gallery", "blob", "url"];

export interface Cover {
  kind: CoverKind;
  value: string;
  /** Vertical focus in percent, 0 to 100. */
  positionY: number;
}

export interface NodeOrigin {
  by: "user" | "ai" | "capture";
  reviewed: boolean;
  model?: string;
  sourceUrl?: string;
  capturedAt?: number;
}

/** The origin a node has when none is stored. */
export const DEFAULT_ORIGIN: Readonly<NodeOrigin> = Object.freeze({ by: "user", reviewed: true });

export type NodeMode = "canvas";

/** A node with absent fields read as their defaults. */
export interface IndexNode {
  id: string;
  kind: NodeKind;
  title: string;
  icon?: string;
  parentId: string | null;
  order: string;
  movedAt: number;
  origin?: NodeOrigin;
  journalDate?: string;
  mode?: NodeMode;
  cover?: Cover;
  fullWidth?: true;
  encrypted?: true;
  trashedAt?: number;
  trashedWith?: string;
  /** Present when archived; null means it came from the root. */
  archivedFrom?: string | null;
  createdAt: number;
  createdBy: string;
  updatedAt: number;
}

export interface WorkspaceSettings {
  name: string;
  icon?: string;
  inboxFolderId?: string;
  archiveFolderId?: string;
}

export type SpecialFolderRole = "inbox" | "archive";

export const TREE_KIND_MESSAGE = "A database can only contain pages (its rows)";
export const TREE_CYCLE_MESSAGE = "Cannot move a node into itself or one of its descendants";

/** Something other than a page was to be placed in a database. */
export class TreeKindError extends Error {
  constructor() {
    super(TREE_KIND_MESSAGE);
    this.name = "TreeKindError";
  }
}

/** A node was to be moved into itself or one of its descendants. */
export class TreeCycleError extends Error {
  constructor() {
    super(TREE_CYCLE_MESSAGE);
    this.name = "TreeCycleError";
  }
}

export const UNTITLED = "Untitled";
