// The bar over an empty row body: "Use template:" with up to four templates.
import { useEffect, useState } from "react";
import type * as Y from "yjs";
import { isEmptyPage } from "@/content/blocks/pageContent";
import { UNTITLED_ROW_TEMPLATE } from "../templates";
import { useDatabase, useSnapshot } from "./context";

export function UseTemplateBar({ rowId, doc }: { rowId: string; doc: Y.Doc | null }) {
  const ctx = useDatabase();
  const snap = useSnapshot(ctx.facade);
  const [empty, setEmpty] = useState(false);
  useEffect(() => {
    if (!doc) return;
    const check = () => setEmpty(isEmptyPage(doc));
    check();
    doc.on("update", check);
    return () => doc.off("update", check);
  }, [doc]);
  const templates = snap.templates.slice(0, 4);
  if (!doc || !empty || ctx.readOnly || templates.length === 0) return null;
  return (
    <div className="mb-2 flex flex-wrap items-center gap-1 text-sm text-muted-foreground" data-db-use-template="">
      <span>Use template:</span>
      {templates.map((t) => (
        <button key={t.id} type="button" className="rounded border border-border px-2 py-0.5 hover:bg-hover" onClick={() => void ctx.actions.applyTemplate(rowId, t.id)}>
          {t.name || UNTITLED_ROW_TEMPLATE}
        </button>
      ))}
    </div>
  );
}
