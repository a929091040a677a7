// Moving a database from the version 1 layout (rows kept inside the database
// document) to the version 2 layout (rows are page nodes of the index).
import * as Y from "yjs";
import { createNode, getNode, hasNode } from "@/content/index-doc";
import { readCover } from "@/content/index-doc/maps";
import { REPAIR } from "@/content/origins";
import { layoutVersion, metaMap, plain, rowsMap } from "./doc";
import { readPropertyList } from "./schema-read";

export interface MigrationResult {
  migrated: boolean;
  created: number;
  existing: number;
}

const V1_KEYS = ["order", "icon", "cover", "trashedAt", "trashedBy", "createdAt", "createdBy"];
const finite = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

export function migrateRows(index: Y.Doc, db: Y.Doc, dbId: string, userId: string): MigrationResult {
  if (layoutVersion(db) >= 2) return { migrated: false, created: 0, existing: 0 };
  const dbNode = getNode(index, dbId);
  const titleId = readPropertyList(db).find((p) => p.type === "title")?.id;
  let created = 0;
  let existing = 0;
  index.transact(() => {
    rowsMap(db).forEach((r, id) => {
      if (!(r instanceof Y.Map)) return;
      if (hasNode(index, id)) {
        existing++;
        return;
      }
      const createdBy = r.get("createdBy");
      const title = titleId ? r.get(titleId) : undefined;
      const order = r.get("order");
      const createdAt = finite(r.get("createdAt")) ?? finite(r.get("editedAt")) ?? 0;
      const edited = finite(r.get("editedAt")) ?? finite(r.get("createdAt")) ?? 0;
      const ownTrash = finite(r.get("trashedAt"));
      const trashedAt = ownTrash ?? dbNode?.trashedAt;
      createNode(index, {
        kind: "page",
        parentId: dbId,
        id,
        userId: typeof createdBy === "string" && createdBy !== "" ? createdBy : userId,
        title: typeof title === "string" ? title : "",
        icon: typeof r.get("icon") === "string" ? (r.get("icon") as string) : undefined,
        cover: readCover(plain(r.get("cover"))),
        order: typeof order === "string" ? order : "",
        createdAt,
        updatedAt: Math.max(edited, createdAt),
        movedAt: createdAt,
        trashedAt,
        trashedWith: ownTrash === undefined && trashedAt !== undefined ? dbId : undefined,
      });
      created++;
    });
  }, REPAIR);
  db.transact(() => {
    rowsMap(db).forEach((r) => {
      if (!(r instanceof Y.Map)) return;
      for (const k of V1_KEYS) if (r.has(k)) r.delete(k);
      if (titleId && r.has(titleId)) r.delete(titleId);
    });
    metaMap(db).set("version", 2);
  }, REPAIR);
  return { migrated: true, created, existing };
}
