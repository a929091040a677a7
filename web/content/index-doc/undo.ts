// The workspace's undo history over the tree and settings: local edits only.
import * as Y from "yjs";
import { LOCAL } from "@/content/origins";
import { nodesMap, settingsMap } from "./maps";

export function createIndexUndoManager(doc: Y.Doc): Y.UndoManager {
  return new Y.UndoManager([nodesMap(doc), settingsMap(doc)], { trackedOrigins: new Set([LOCAL]) });
}
