// Setting up a new database document: the title, a second property and the first view.
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { keysBetween } from "@/content/order";
import { isInitialised, metaMap, propertiesMap, transactDb, viewsMap } from "./doc";
import { columnRecord, writeDefaultStatusOptions } from "./schema";

export interface InitResult {
  titleId: string;
  secondId: string;
  viewId: string;
}

/** Sets up an empty database; does nothing (returns null) when it is already set up. */
export function initDatabase(
  doc: Y.Doc,
  _userId: string,
  firstView: "table" | "kanban",
  version = 1,
): InitResult | null {
  if (isInitialised(doc)) return null;
  const board = firstView === "kanban";
  const [titleOrder, secondOrder] = keysBetween(null, null, 2);
  const result: InitResult = { titleId: newId(), secondId: newId(), viewId: newId() };
  transactDb(doc, () => {
    const props = propertiesMap(doc);
    const title = new Y.Map<unknown>();
    title.set("name", "Name");
    title.set("type", "title");
    title.set("order", titleOrder);
    title.set("options", new Y.Map<unknown>());
    props.set(result.titleId, title);
    const second = new Y.Map<unknown>();
    second.set("name", board ? "Status" : "Tags");
    second.set("type", board ? "status" : "multi_select");
    second.set("order", secondOrder);
    const options = new Y.Map<unknown>();
    second.set("options", options);
    props.set(result.secondId, second);
    if (board) writeDefaultStatusOptions(options);
    const view = new Y.Map<unknown>();
    view.set("name", board ? "Board" : "Table");
    view.set("type", firstView);
    view.set("order", keysBetween(null, null, 1)[0]);
    const cols = new Y.Map<unknown>();
    view.set("columns", cols);
    view.set("cardOrder", new Y.Map<unknown>());
    viewsMap(doc).set(result.viewId, view);
    cols.set(result.titleId, columnRecord(true, titleOrder));
    cols.set(result.secondId, columnRecord(true, secondOrder));
    if (board) view.set("groupBy", { propId: result.secondId });
    metaMap(doc).set("version", version);
  });
  return result;
}
