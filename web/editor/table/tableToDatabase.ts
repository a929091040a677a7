// Turning a table block into a database: the table's text goes to the host,
// which creates and fills the database, and the block's table is replaced by
// a database block for it as one undo step (undo brings the table back; the
// database stays).
import type { Node as PMNode } from "@tiptap/pm/model";
import { TableMap } from "@tiptap/pm/tables";
import type { EditorView } from "@tiptap/pm/view";
import { inlineText, type JsonNode } from "@/content/blocks";
import { blockIndex } from "../blockIndex";
import { dispatchOwnStep } from "../ownStep";
import type { DatabasesHost } from "../views/embedded";

export const TABLE_TO_DATABASE_FAILED = "Could not turn the table into a database";

export interface TableAsText {
  columns: string[];
  rows: string[][];
}

function cellText(cell: PMNode): string {
  return inlineText((cell.toJSON() as JsonNode).content);
}

/** Column names: blanks numbered, line breaks folded, repeats (ignoring case) numbered " 2", " 3", … */
function columnNames(raw: readonly string[]): string[] {
  const taken = new Set<string>();
  return raw.map((text, i) => {
    const base = text.replace(/\s*\n\s*/g, " ").trim() || `Column ${i + 1}`;
    let name = base;
    for (let n = 2; taken.has(name.toLowerCase()); n++) name = `${base} ${n}`;
    taken.add(name.toLowerCase());
    return name;
  });
}

/** The table's text as a database's input: the header row names the columns; cells under a merged cell are empty. */
export function tableAsText(table: PMNode): TableAsText {
  const map = TableMap.get(table);
  const grid: string[][] = [];
  for (let r = 0; r < map.height; r++) {
    const row: string[] = [];
    for (let c = 0; c < map.width; c++) {
      const offset = map.map[r * map.width + c];
      const rect = map.findCell(offset);
      row.push(rect.top === r && rect.left === c ? cellText(table.nodeAt(offset)!) : "");
    }
    grid.push(row);
  }
  const header = table.attrs.headerRow === true;
  const names = header ? grid[0] : grid[0]?.map(() => "") ?? [];
  return { columns: columnNames(names), rows: header ? grid.slice(1) : grid };
}

/** The table block with the given id: the position of its table node, or null. */
function tableOfBlock(view: EditorView, blockId: string): { pos: number; node: PMNode } | null {
  const entry = blockIndex(view.state.doc).entries.find((e) => e.id === blockId);
  const content = entry?.node.firstChild;
  if (!entry || content?.type.name !== "table") return null;
  return { pos: entry.pos + 1, node: content };
}

/**
 * Turns the table of the block `blockId` into a database through the host.
 * On failure the table stays and the notice shows. Resolves to whether the
 * block became a database block.
 */
export async function turnTableIntoDatabase(
  view: EditorView,
  blockId: string,
  host: Pick<DatabasesHost, "createFromTable">,
  notify: (message: string) => void,
): Promise<boolean> {
  const found = tableOfBlock(view, blockId);
  if (!found || !host.createFromTable || !view.editable) return false;
  let databaseId: string;
  try {
    databaseId = await host.createFromTable(tableAsText(found.node));
  } catch {
    notify(TABLE_TO_DATABASE_FAILED);
    return false;
  }
  if (view.isDestroyed) return false;
  // The page may have changed meanwhile: find the block again.
  const now = tableOfBlock(view, blockId);
  if (!now) return false;
  const database = view.state.schema.nodes.database.create({ databaseId });
  dispatchOwnStep(view, view.state.tr.replaceWith(now.pos, now.pos + now.node.nodeSize, database));
  return true;
}
