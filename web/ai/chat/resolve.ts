// Confirming or cancelling a card: the change itself, the notice, and the
// follow-up message that lets the model continue.
import { getNode, isInTrash, renameNode } from "@/content/index-doc";
import { setExpanded } from "@/content/user-doc";
import { yDocToTree } from "@/content/blocks/ydoc";
import type { LocalToolContext } from "@/ai/tools";
import { step, ToolError, withPage } from "@/ai/tools/context";
import { runBlockOps } from "@/ai/tools/page-tools";
import { moveChecked, trashChecked } from "@/ai/tools/tree-tools";
import { applyConfirmedSchema, planSchema, trashDatabaseRow } from "@/ai/tools/database-tools";
import { pageMarkdown } from "@/ai/tools/read-tools";
import { runCanvasOps } from "@/ai/tools/canvas-tools";
import { writePage } from "@/ai/tools/page-tools";
import type { BlocksConfirmation, CanvasConfirmation, ChangeRecord, DeleteConfirmation, SchemaConfirmation } from "@/ai/chat/tool-records";

export const READ_ONLY_NOTICE = "This workspace is read-only";

export type Card =
  | { type: "delete"; card: DeleteConfirmation }
  | { type: "schema"; card: SchemaConfirmation }
  | { type: "blocks"; card: BlocksConfirmation }
  | { type: "canvas"; card: CanvasConfirmation };

export interface Resolution {
  /** The card's new status; absent when nothing was decided (read-only, asked again). */
  status?: "confirmed" | "cancelled";
  notice?: { text: string; error?: boolean };
  followUp?: string;
  /** A confirmed schema change would now clear more values: the card shows the new count and asks again. */
  askAgain?: { cleared: number };
}

export interface ResolveDeps {
  tools: LocalToolContext;
  readOnly: boolean;
}

const errorText = (e: unknown) => (e instanceof Error && e.message ? e.message : "Unknown error");

function schemaWords(op: string) {
  if (op === "deleteProperty") return { verb: "delete", gerund: "deleting", past: "deleted", prep: "from" };
  if (op === "addProperty") return { verb: "add", gerund: "adding", past: "added", prep: "to" };
  return { verb: "change", gerund: "changing", past: "changed", prep: "in" };
}

export async function resolveConfirmation(deps: ResolveDeps, card: Card, confirmed: boolean): Promise<Resolution> {
  switch (card.type) {
    case "delete": {
      const c = card.card;
      const kind = c.nodeKind;
      if (!confirmed) return { status: "cancelled", followUp: `Cancelled deleting ${kind} "${c.title}". Please continue without deleting it.` };
      if (deps.readOnly) return { notice: { text: READ_ONLY_NOTICE, error: true } };
      const index = deps.tools.indexDoc;
      const node = getNode(index, c.nodeId);
      if (!node || isInTrash(index, c.nodeId)) {
        return {
          status: "confirmed",
          notice: { text: `"${c.title}" was already moved to Trash` },
          followUp: `Confirmed: moved ${kind} "${c.title}" to Trash. Please continue.`,
        };
      }
      try {
        if (kind === "row" && c.dbId) await trashDatabaseRow(deps.tools, c.dbId, c.nodeId);
        else await trashChecked(deps.tools, c.nodeId);
      } catch (e) {
        const error = errorText(e);
        return {
          status: "cancelled",
          notice: { text: error, error: true },
          followUp: `Could not delete ${kind} "${c.title}": ${error}. Please continue without it.`,
        };
      }
      return {
        status: "confirmed",
        notice: { text: `Moved "${c.title}" to Trash` },
        followUp: `Confirmed: moved ${kind} "${c.title}" to Trash. Please continue.`,
      };
    }
    case "schema": {
      const c = card.card;
      const w = schemaWords(c.edit.op);
      const db = c.dbTitle || "the database";
      if (!confirmed) return { status: "cancelled", followUp: `Cancelled ${w.gerund} property ${c.propertyName} ${w.prep} ${db}. Please continue without it.` };
      if (deps.readOnly) return { notice: { text: READ_ONLY_NOTICE, error: true } };
      try {
        // Planned again: rows may have been filled since the card was made.
        const plan = await planSchema(deps.tools, c.dbId, c.edit);
        if (plan.cleared > c.cleared) return { askAgain: { cleared: plan.cleared } };
        const { result } = await applyConfirmedSchema(deps.tools, c.dbId, c.edit);
        const cleared = result.cleared > 0 ? ` (${result.cleared} ${result.cleared === 1 ? "value" : "values"} cleared)` : "";
        return {
          status: "confirmed",
          notice: { text: `Changed property ${c.propertyName} ${w.prep} ${db}` },
          followUp: `Confirmed: ${w.past} property ${c.propertyName} ${w.prep} ${db}${cleared}. Please continue.`,
        };
      } catch (e) {
        const error = errorText(e);
        return {
          status: "cancelled",
          notice: { text: error, error: true },
          followUp: `Could not ${w.verb} property ${c.propertyName} ${w.prep} ${db}: ${error}. Please continue without it.`,
        };
      }
    }
    case "blocks":
    case "canvas": {
      const c = card.card;
      const what = card.type === "blocks" ? "block" : "canvas";
      if (!confirmed) return { status: "cancelled", followUp: `Cancelled the ${what} change on "${c.pageTitle}". Please continue without it.` };
      if (deps.readOnly) return { notice: { text: READ_ONLY_NOTICE, error: true } };
      try {
        if (card.type === "blocks") await runBlockOps(deps.tools, c.pageId, c.ops, true);
        else await runCanvasOps(deps.tools, c.pageId, { ops: c.ops, switchToCanvas: card.card.switchToCanvas, embedInPage: card.card.embedInPage }, true);
        await deps.tools.docs.flush();
      } catch (e) {
        const error = errorText(e);
        return {
          status: "cancelled",
          notice: { text: error, error: true },
          followUp: `Could not apply the ${what} change on "${c.pageTitle}": ${error}. Please continue without it.`,
        };
      }
      return {
        status: "confirmed",
        notice: { text: `Changed "${c.pageTitle}"` },
        followUp: `Confirmed: applied the ${what} change on "${c.pageTitle}". Please continue.`,
      };
    }
  }
}

export const CHANGED_SINCE = "This changed since. Undo anyway?";

/** Whether the page still holds the version the change left (so undoing it loses nothing). */
export async function pageHolds(tools: LocalToolContext, pageId: string, markdown: string | undefined): Promise<boolean> {
  if (markdown === undefined) return true;
  const node = getNode(tools.indexDoc, pageId);
  if (!node || isInTrash(tools.indexDoc, pageId)) return true;
  const now = await withPage(tools, pageId, (doc) => pageMarkdown(tools.indexDoc, yDocToTree(doc)));
  return now === markdown;
}

export interface RevertOutcome {
  ok: boolean;
  notice: { text: string; error?: boolean };
}

/**
 * Undoes (`undo` true) or reapplies a change made in this browser. The caller
 * has already asked "This changed since. Undo anyway?" where `pageHolds` said no.
 */
export async function revertChange(tools: LocalToolContext, rec: ChangeRecord, undo: boolean, readOnly: boolean): Promise<RevertOutcome> {
  if (readOnly) return { ok: false, notice: { text: READ_ONLY_NOTICE, error: true } };
  const index = tools.indexDoc;
  const done = { ok: true, notice: { text: undo ? "Reverted AI change" : "Reapplied AI change" } };
  try {
    if (rec.kind === "edit") {
      const node = getNode(index, rec.pageId);
      if (!node || isInTrash(index, rec.pageId)) throw new ToolError(`Page not found: ${rec.pageId}`);
      await writePage(tools, rec.pageId, {
        ...(rec.beforeTitle !== undefined || rec.afterTitle !== undefined ? { title: (undo ? rec.beforeTitle : rec.afterTitle) ?? "" } : {}),
        ...(rec.beforeMarkdown !== undefined && rec.afterMarkdown !== undefined ? { markdown: undo ? rec.beforeMarkdown : rec.afterMarkdown } : {}),
        force: true,
      });
      await tools.docs.flush();
      return done;
    }
    if (rec.kind === "move") {
      const node = getNode(index, rec.pageId);
      if (!node || isInTrash(index, rec.pageId)) return { ok: false, notice: { text: "Item is no longer available to move", error: true } };
      const target = (undo ? rec.beforeParentId : rec.afterParentId) ?? null;
      if (target !== null && (!getNode(index, target) || isInTrash(index, target))) {
        return { ok: false, notice: { text: "Destination folder is no longer available", error: true } };
      }
      try {
        step(tools, () => moveChecked(index, rec.pageId, target));
      } catch (e) {
        const m = errorText(e);
        const shown = m.startsWith("Cannot move a folder") || m.startsWith("Cannot move this item") ? "It can't be moved there" : m || "Could not move item";
        return { ok: false, notice: { text: shown, error: true } };
      }
      if (target && tools.userDoc) setExpanded(tools.userDoc, target, true);
      await tools.docs.flush();
      return done;
    }
    if (rec.kind === "rename") {
      const node = getNode(index, rec.pageId);
      if (!node) return { ok: false, notice: { text: "Item is no longer available to rename", error: true } };
      step(tools, () => renameNode(index, rec.pageId, (undo ? rec.beforeTitle : rec.afterTitle) ?? ""));
      await tools.docs.flush();
      return done;
    }
    return { ok: false, notice: { text: "This change cannot be undone here", error: true } };
  } catch (e) {
    return { ok: false, notice: { text: errorText(e), error: true } };
  }
}

/**
 * Undoes a change of the server's assistant through the activity log; when
 * it changed since, asks first and then undoes it anyway. True once undone;
 * false when the user kept it. Failures throw.
 */
export async function undoThroughActivity(undo: (force: boolean) => Promise<"done" | "conflict">, askAnyway: () => Promise<boolean>): Promise<boolean> {
  if ((await undo(false)) === "done") return true;
  if (!(await askAnyway())) return false;
  return (await undo(true)) === "done";
}
