// The chat's activity notifier: the assistant's page and canvas changes as
// activity records, played in this tab and sent to the page's other viewers.
import { pageDocName } from "@/content/names";
import type { ActivityNotifier } from "@/ai/tools/context";
import { pushActivity } from "./player";
import { ASSISTANT_LABEL, buildActivityRecord, type ActivityStep } from "./record";

export interface NotifierDeps {
  workspaceId: string;
  userId: string;
  /** Sends the record to the document's other viewers; false when it is not synced. */
  send?: (docName: string, payload: string) => boolean;
}

const CANVAS_KINDS = new Set(["add", "move", "resize", "style", "text", "connect", "arrange"]);

function canvasSteps(trace: readonly { k: string; ids: string[]; rects?: number[][] }[]): ActivityStep[] {
  const out: ActivityStep[] = [];
  for (const t of trace) {
    if (CANVAS_KINDS.has(t.k)) out.push({ k: t.k as "add", ids: t.ids });
    else if (t.k === "delete") out.push({ k: "delete", ids: t.ids, rects: t.rects ?? [] });
    else if (t.k === "insert") out.push({ k: "insert", blocks: t.ids });
  }
  return out;
}

export function chatActivityNotifier(deps: NotifierDeps): ActivityNotifier {
  const deliver = (pageId: string, steps: ActivityStep[]) => {
    const record = buildActivityRecord(`chat:${deps.userId}`, ASSISTANT_LABEL, steps);
    if (!record) return;
    const name = pageDocName(deps.workspaceId, pageId);
    pushActivity(name, record);
    deps.send?.(name, JSON.stringify(record));
  };
  return {
    pageChanged: (pageId, steps) =>
      deliver(
        pageId,
        steps.map((s) => (s.k === "remove" ? { k: "remove", blocks: s.blocks, after: s.after } : { k: s.k, blocks: s.blocks })),
      ),
    canvasChanged: (pageId, trace) => deliver(pageId, canvasSteps(trace)),
  };
}
