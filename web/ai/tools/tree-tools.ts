// Tree tools: folders, moves, renames, the trash and review marks.
import * as Y from "yjs";
import {
  createNode,
  getNode,
  isDatabaseRow,
  isInTrash,
  moveNode,
  renameNode,
  restoreNode,
  setReviewed,
  trashNode,
  TreeCycleError,
  TreeKindError,
  type IndexNode,
} from "@/content/index-doc";
import { LOCAL } from "@/content/origins";
import { setExpanded } from "@/content/user-doc";
import { bypass, type DoneWithoutAsking } from "./bypass";
import { cleanTitle, flush, parentPath, step, str, ToolError, UNTITLED, type LocalToolContext } from "./context";
import { liveDescendants } from "./read-tools";

type Input = Record<string, unknown>;

export const DELETE_NODE_MESSAGE =
  "Awaiting user confirmation in the UI. Do not delete or call delete_node again for this item; pause and ask the user to click the confirmation button below so you can continue once they confirm.";

const displayTitle = (n: IndexNode) => n.title || (n.kind === "folder" ? "Untitled folder" : n.kind === "database" ? "Untitled database" : UNTITLED);

function createFolder(ctx: LocalToolContext, input: Input) {
  const title = cleanTitle(input.title);
  if (!title) throw new ToolError("Folder title is required.");
  const parentId = str(input, "parentId") || null;
  if (parentId !== null) {
    const parent = getNode(ctx.indexDoc, parentId);
    if (!parent || isInTrash(ctx.indexDoc, parentId)) throw new ToolError(`Parent not found: ${parentId}`, { parentId });
    if (parent.kind !== "folder") throw new ToolError("Folders can only be created at the workspace root or inside another folder.", { parentId });
  }
  const node = step(ctx, () => createNode(ctx.indexDoc, { kind: "folder", parentId, title, ...(ctx.userId ? { userId: ctx.userId } : {}) }));
  if (parentId && ctx.userDoc) setExpanded(ctx.userDoc, parentId, true);
  return flush(ctx).then(() => ({
    ok: true,
    kind: "folder_create",
    nodeId: node.id,
    title,
    path: [...parentPath(ctx.indexDoc, node.id), title],
    summary: `Created folder "${title}"`,
    madeInBrowser: true,
  }));
}

/** Moves a node with the messages the model and the cards share. */
export function moveChecked(index: Y.Doc, nodeId: string, parentId: string | null): void {
  try {
    moveNode(index, nodeId, parentId);
  } catch (e) {
    if (e instanceof TreeCycleError) throw new ToolError("Cannot move a folder or page into itself.", { nodeId, parentId });
    if (e instanceof TreeKindError) throw new ToolError("Cannot move this item into that target.", { nodeId, parentId });
    throw new ToolError(e instanceof Error && e.message ? e.message : "Cannot move item.", { nodeId, parentId });
  }
}

async function moveNodeTool(ctx: LocalToolContext, input: Input) {
  const nodeId = str(input, "nodeId") ?? "";
  const node = getNode(ctx.indexDoc, nodeId);
  if (!node || isInTrash(ctx.indexDoc, nodeId)) throw new ToolError(`Node not found: ${nodeId}`, { nodeId });
  if (isDatabaseRow(ctx.indexDoc, nodeId)) throw new ToolError("Cannot move a database row.", { nodeId });
  const parentId = str(input, "parentId") || null;
  let parentTitle = "workspace root";
  if (parentId !== null) {
    const parent = getNode(ctx.indexDoc, parentId);
    // A parent in the trash is no place to move to: moving there would trash the node without a card.
    if (!parent || isInTrash(ctx.indexDoc, parentId)) throw new ToolError(`Target parent not found: ${parentId}`, { nodeId, parentId });
    if (parent.kind === "database") throw new ToolError("Cannot move items directly into a database.", { nodeId, parentId });
    parentTitle = displayTitle(parent);
  }
  const beforeParentId = node.parentId;
  const beforePath = parentPath(ctx.indexDoc, nodeId);
  step(ctx, () => moveChecked(ctx.indexDoc, nodeId, parentId));
  if (parentId && ctx.userDoc) setExpanded(ctx.userDoc, parentId, true);
  await flush(ctx);
  const title = displayTitle(node);
  return {
    ok: true,
    kind: "node_move",
    nodeId,
    nodeKind: node.kind,
    title,
    beforeParentId,
    afterParentId: parentId,
    beforePath,
    afterPath: parentPath(ctx.indexDoc, nodeId),
    summary: (typeof input.summary === "string" && input.summary.trim().slice(0, 120)) || `Moved "${title}" to ${parentTitle}`,
    madeInBrowser: true,
  };
}

async function renameNodeTool(ctx: LocalToolContext, input: Input) {
  const nodeId = str(input, "nodeId") ?? "";
  const node = getNode(ctx.indexDoc, nodeId);
  if (!node) throw new ToolError(`Node not found: ${nodeId}`, { nodeId });
  const title = cleanTitle(input.title);
  if (!title) throw new ToolError("Title is required.", { nodeId });
  const beforeTitle = displayTitle(node);
  step(ctx, () => renameNode(ctx.indexDoc, nodeId, title));
  await flush(ctx);
  return {
    ok: true,
    kind: "node_rename",
    nodeId,
    nodeKind: node.kind,
    beforeTitle,
    afterTitle: title,
    path: parentPath(ctx.indexDoc, nodeId),
    summary: `Renamed "${beforeTitle}" to "${title}"`,
    madeInBrowser: true,
  };
}

/** The fields of a delete card: the item and what would go with it. */
export function deleteCardFields(index: Y.Doc, node: IndexNode, kind: string) {
  const descendants = liveDescendants(index, node.id);
  return {
    nodeId: node.id,
    nodeKind: kind,
    ...(kind === "row" ? { dbId: node.parentId } : {}),
    title: node.title || UNTITLED,
    path: parentPath(index, node.id),
    descendantCount: descendants.length,
    descendantPreview: descendants.slice(0, 5).map((d) => d.title || UNTITLED),
  };
}

/** Moves a node to the trash as one undo step and flushes. */
export async function trashChecked(ctx: LocalToolContext, id: string): Promise<void> {
  step(ctx, () => ctx.indexDoc.transact(() => trashNode(ctx.indexDoc, id), LOCAL));
  await flush(ctx);
}

async function deleteNodeTool(ctx: LocalToolContext, input: Input) {
  const nodeId = str(input, "nodeId") ?? "";
  const node = getNode(ctx.indexDoc, nodeId);
  if (!node || isInTrash(ctx.indexDoc, nodeId)) throw new ToolError(`Node not found: ${nodeId}`, { nodeId });
  if (isDatabaseRow(ctx.indexDoc, nodeId)) throw new ToolError("Cannot delete a database row with delete_node. Use trash_database_row.", { nodeId });
  const card = deleteCardFields(ctx.indexDoc, node, node.kind);
  const reason = typeof input.reason === "string" && input.reason.trim() ? { reason: input.reason.trim().slice(0, 200) } : {};
  const done: DoneWithoutAsking | null = bypass(ctx, input);
  if (!done) {
    return {
      ok: true,
      kind: "delete_confirmation",
      requiresConfirmation: true,
      ...card,
      ...reason,
      status: "awaiting_user_confirmation",
      message: DELETE_NODE_MESSAGE,
    };
  }
  await trashChecked(ctx, nodeId);
  return {
    ok: true,
    kind: "node_trashed",
    nodeId,
    nodeKind: node.kind,
    title: card.title,
    path: card.path,
    descendantCount: card.descendantCount,
    summary: `Moved "${card.title}" to Trash`,
    madeInBrowser: true,
    doneWithoutAsking: done,
  };
}

async function restoreTool(ctx: LocalToolContext, input: Input) {
  const nodeId = str(input, "nodeId") ?? "";
  const node = getNode(ctx.indexDoc, nodeId);
  if (!node) throw new ToolError(`Node not found: ${nodeId}`, { nodeId });
  if (node.trashedAt === undefined) throw new ToolError("This item is not in the Trash", { nodeId });
  const parent = node.parentId ? getNode(ctx.indexDoc, node.parentId) : null;
  if (parent?.kind === "database" && isInTrash(ctx.indexDoc, parent.id)) throw new ToolError("Restore the database first", { nodeId });
  step(ctx, () => ctx.indexDoc.transact(() => restoreNode(ctx.indexDoc, nodeId), LOCAL));
  await flush(ctx);
  const title = node.title || UNTITLED;
  return {
    ok: true,
    kind: "restore",
    nodeId,
    nodeKind: parent?.kind === "database" ? "row" : node.kind,
    title,
    summary: `Restored "${title}" from Trash`,
    madeInBrowser: true,
  };
}

async function markReviewed(ctx: LocalToolContext, input: Input) {
  const ids = input.ids;
  if (!Array.isArray(ids) || ids.length < 1 || ids.length > 100 || ids.some((i) => typeof i !== "string")) {
    throw new ToolError("ids must hold 1 to 100 node ids");
  }
  const missing = (ids as string[]).filter((id) => !getNode(ctx.indexDoc, id));
  if (missing.length) throw new ToolError(`Node not found: ${missing.join(", ")}`, { ids: missing });
  const marked: string[] = [];
  step(ctx, () =>
    ctx.indexDoc.transact(() => {
      for (const id of new Set(ids as string[])) if (setReviewed(ctx.indexDoc, id, true)) marked.push(id);
    }, LOCAL),
  );
  await flush(ctx);
  return { ok: true, kind: "review", marked: marked.length, ids: marked, summary: `Marked ${marked.length} item(s) as reviewed`, madeInBrowser: true };
}

export const TREE_TOOLS = {
  create_folder: createFolder,
  move_node: moveNodeTool,
  rename_node: renameNodeTool,
  delete_node: deleteNodeTool,
  restore: restoreTool,
  mark_reviewed: markReviewed,
} as const;
