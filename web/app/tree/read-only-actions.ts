// In a read-only workspace every tree action but opening and copying shows
// the reason and does nothing; a viewer still keeps personal favorites and pins.
import type * as Y from "yjs";
import { journalId, todayDate } from "@/content/ids";
import { getNode } from "@/content/index-doc";
import type { ReadOnlyReason } from "@/app/workspace-access";
import type { TreeActions, TreeNotice } from "./types";

export function readOnlyNotice(reason: ReadOnlyReason | null): string {
  if (reason === "viewer") return "You can view this workspace";
  if (reason === "removed") return "You no longer have access to this workspace";
  return "These notes are read-only until you sign in";
}

const ALWAYS: readonly (keyof TreeActions)[] = ["openPage", "openDatabase", "openNode", "copyLink", "copyBlockLink"];
const VIEWER: readonly (keyof TreeActions)[] = [...ALWAYS, "toggleFavorite", "moveFavorite", "togglePin", "movePin"];

export function readOnlyActions(
  actions: TreeActions,
  reason: ReadOnlyReason | null,
  indexDoc: Y.Doc,
  notify: (notice: TreeNotice) => void,
  today: () => string = todayDate,
): TreeActions {
  const allowed = new Set(reason === "viewer" ? VIEWER : ALWAYS);
  const refuse = () => notify({ message: readOnlyNotice(reason), tone: "error" });
  const out = {} as Record<keyof TreeActions, unknown>;
  for (const key of Object.keys(actions) as (keyof TreeActions)[]) {
    if (allowed.has(key)) {
      out[key] = actions[key];
      continue;
    }
    out[key] = (..._args: unknown[]) => {
      refuse();
      // Keep the shape of the answer callers await or test.
      if (key === "dropMove" || key === "moveTo") return false;
      if (key === "duplicate" || key === "createDatabaseUnder") return Promise.resolve(null);
      if (key === "deleteForever" || key === "emptyTrash") return Promise.resolve();
      return key === "newPage" || key === "newDatabase" || key === "newFolder" || key === "createCanvasUnder" || key === "createSubPage"
        ? null
        : undefined;
    };
  }
  // The day's page opens when it exists; making it is an edit.
  out.openJournal = (date?: string) => {
    const id = journalId(date ?? today());
    if (getNode(indexDoc, id)) actions.openPage(id);
    else refuse();
  };
  return out as TreeActions;
}
