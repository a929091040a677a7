// The block menu's rows for a single table block: turning it into a database
// (when the host can make one from a table) and fitting it to the page width.
import type { EditorView } from "@tiptap/pm/view";
import type { HostCallbacks } from "../hostCallbacks";
import { fitBlockToWidth } from "./tableActions";
import { turnTableIntoDatabase } from "./tableToDatabase";

export function tableRows(view: EditorView, host: HostCallbacks, blockId: string, notify: (message: string) => void) {
  const rows: { id: string; label: string; run: () => void }[] = [];
  const databases = host.databases;
  if (databases?.createFromTable)
    rows.push({ id: "tableToDatabase", label: "Turn into database", run: () => void turnTableIntoDatabase(view, blockId, databases, notify) });
  rows.push({ id: "fitWidth", label: "Fit to width", run: () => void fitBlockToWidth(view, blockId) });
  return rows;
}
