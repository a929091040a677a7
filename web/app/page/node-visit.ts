// What the page and database screens share about the node they show: the
// visit record and the header's edits.
import { useEffect, useMemo } from "react";
import type * as Y from "yjs";
import { ancestorIdsOf, renameNode, setNodeCover, setNodeIcon, type Cover } from "@/content/index-doc";
import { pushRecent, pushRecentIcon, setExpanded, setLastOpened, sidebarMaxDepth } from "@/content/user-doc";
import { toast } from "@/app/kit/toaster";
import type { WorkspaceAccess } from "@/app/workspace-access";
import { attemptEdit, showEditError } from "@/app/shell/read-only";
import type { HeaderEdits } from "@/app/page/page-header";
import { afterNextFrame } from "@/platform/idle";
import { registerPendingDocWrite } from "@/app/lifecycle-hooks";

/**
 * On visiting a node: the recent list, the last opened node and the sidebar
 * path, written once the screen's first frame is drawn (what follows the
 * write, in the sidebar and elsewhere, no longer lengthens the task that
 * draws it), or at once when the program closes before that.
 */
export function useVisit(indexDoc: Y.Doc, userDoc: Y.Doc, id: string, visitable: boolean): void {
  useEffect(() => {
    if (!visitable) return;
    let written = false;
    const write = () => {
      if (written) return;
      written = true;
      unregister();
      try {
        userDoc.transact(() => {
          pushRecent(userDoc, id);
          setLastOpened(userDoc, id);
          const ancestors = ancestorIdsOf(indexDoc, id).slice(0, -1);
          const depth = sidebarMaxDepth(userDoc);
          const open = depth === null ? ancestors : ancestors.slice(0, Math.max(0, depth - 1));
          for (const a of open) setExpanded(userDoc, a, true);
        }, "local");
      } catch {
        // The user's own state is a convenience; a refused write changes nothing else.
      }
    };
    const unregister = registerPendingDocWrite(write);
    const cancel = afterNextFrame(write);
    return () => {
      unregister();
      cancel();
    };
  }, [indexDoc, id, userDoc, visitable]);
}

export interface HeaderEditDeps {
  access: Pick<WorkspaceAccess, "readOnly">;
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  undo: Pick<Y.UndoManager, "stopCapturing">;
  id: string;
  cover: Cover | undefined;
}

/** The header's title, icon and cover edits of a node; icon and cover changes are undo steps of their own. */
export function useHeaderEdits({ access, indexDoc, userDoc, undo, id, cover: current }: HeaderEditDeps): HeaderEdits {
  return useMemo<HeaderEdits>(() => {
    /** One undo step of its own; false when it was refused or failed. */
    const step = (fn: () => void): boolean => {
      undo.stopCapturing();
      let done = false;
      try {
        done = attemptEdit(access, fn);
      } catch (err) {
        showEditError(err);
      }
      undo.stopCapturing();
      return done;
    };
    return {
      title: (text) => {
        try {
          return attemptEdit(access, () => renameNode(indexDoc, id, text));
        } catch (err) {
          showEditError(err);
          return false;
        }
      },
      icon: (value) => {
        if (step(() => setNodeIcon(indexDoc, id, value)) && value) pushRecentIcon(userDoc, value);
      },
      cover: (cover: Cover | null) => void step(() => setNodeCover(indexDoc, id, cover)),
      removeCover: () => {
        const previous = current;
        if (step(() => setNodeCover(indexDoc, id, null)) && previous)
          toast("Cover removed", { action: { label: "Undo", onClick: () => step(() => setNodeCover(indexDoc, id, previous)) } });
      },
    };
  }, [access, indexDoc, current, id, undo, userDoc]);
}
