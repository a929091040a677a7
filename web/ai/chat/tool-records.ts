// Tool answers read into what the chat shows: the pill's summary and status,
// change records, confirmation records and result records.

export type CardStatus = "pending" | "confirmed" | "cancelled";
type Obj = Record<string, unknown>;

export interface ChangeRecord {
  kind: "edit" | "create" | "move" | "create_folder" | "rename";
  pageId: string;
  nodeKind: "page" | "folder" | "database";
  summary: string;
  afterTitle?: string;
  beforeTitle?: string;
  beforeMarkdown?: string;
  afterMarkdown?: string;
  beforeParentId?: string | null;
  afterParentId?: string | null;
  beforePath?: string[];
  afterPath?: string[];
  activityId?: string;
  madeInBrowser?: boolean;
  reverted?: boolean;
}

export interface DeleteConfirmation {
  status: CardStatus;
  nodeId: string;
  nodeKind: "page" | "folder" | "database" | "row";
  dbId?: string;
  title: string;
  path: string[];
  descendantCount: number;
  descendantPreview: string[];
  reason?: string;
}

export interface SchemaConfirmation {
  status: CardStatus;
  dbId: string;
  dbTitle: string;
  propertyName: string;
  edit: Obj & { op: "addProperty" | "updateProperty" | "deleteProperty" };
  cleared: number;
  title: string;
}

export interface BlocksConfirmation {
  status: CardStatus;
  pageId: string;
  pageTitle: string;
  ops: unknown[];
  reason?: string;
  title: string;
}

export interface CanvasConfirmation {
  status: CardStatus;
  pageId: string;
  pageTitle: string;
  ops: unknown[];
  switchToCanvas?: boolean;
  embedInPage?: unknown;
  items: { id: string; type: string; text?: string; madeBy?: string }[];
  reason?: string;
  title: string;
}

export const RESULT_KINDS: ReadonlySet<string> = new Set([
  "row_create",
  "row_edit",
  "database_create",
  "property_add",
  "property_update",
  "property_delete",
  "node_trashed",
  "row_trashed",
  "block_edit",
  "restore",
  "review",
  "task_stage",
  "view_change",
  "rows_batch",
  "canvas_edit",
]);

export interface ToolRecordFields {
  summary?: string;
  change?: ChangeRecord;
  confirmation?: DeleteConfirmation;
  schemaConfirmation?: SchemaConfirmation;
  blocksConfirmation?: BlocksConfirmation;
  canvasConfirmation?: CanvasConfirmation;
  result?: Obj;
}

const isObj = (v: unknown): v is Obj => !!v && typeof v === "object" && !Array.isArray(v);
const text = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);
const count = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);

const plural = (n: number, one: string, many: string) => (n === 1 ? `1 ${one}` : `${n} ${many}`);

const CHANGE_KINDS: Record<string, { tool: string; kind: ChangeRecord["kind"] }> = {
  page_edit: { tool: "update_page", kind: "edit" },
  page_create: { tool: "create_page", kind: "create" },
  node_move: { tool: "move_node", kind: "move" },
  folder_create: { tool: "create_folder", kind: "create_folder" },
  node_rename: { tool: "rename_node", kind: "rename" },
};

function changeRecord(name: string, a: Obj): ChangeRecord | undefined {
  const spec = CHANGE_KINDS[text(a.kind) ?? ""];
  if (!spec || spec.tool !== name || a.ok !== true) return undefined;
  const pageId = text(a.pageId) ?? text(a.nodeId);
  if (!pageId) return undefined;
  const title = text(a.afterTitle) ?? text(a.title) ?? "";
  const nodeKind = (a.nodeKind === "folder" || a.nodeKind === "database" ? a.nodeKind : spec.kind === "create_folder" ? "folder" : "page") as ChangeRecord["nodeKind"];
  const defaults: Record<ChangeRecord["kind"], string> = {
    edit: `Updated "${title}"`,
    create: `Created "${title}"`,
    move: `Moved "${title}"`,
    create_folder: `Created folder "${title}"`,
    rename: `Renamed to "${title}"`,
  };
  const rec: ChangeRecord = { kind: spec.kind, pageId, nodeKind, summary: text(a.summary) || defaults[spec.kind] };
  if (title) rec.afterTitle = title;
  for (const k of ["beforeTitle", "beforeMarkdown", "afterMarkdown", "activityId"] as const) {
    const v = text(a[k]);
    if (v !== undefined) rec[k] = v;
  }
  if (spec.kind === "move") {
    rec.beforeParentId = text(a.beforeParentId) ?? null;
    rec.afterParentId = text(a.afterParentId) ?? null;
    rec.beforePath = strings(a.beforePath);
    rec.afterPath = strings(a.afterPath);
  }
  if (spec.kind === "create_folder") rec.afterPath = strings(a.path);
  if (a.madeInBrowser === true) rec.madeInBrowser = true;
  return rec;
}

const NODE_KINDS = new Set(["page", "folder", "database", "row"]);

function confirmations(name: string, a: Obj): Partial<ToolRecordFields> {
  if (a.ok !== true || a.requiresConfirmation !== true) return {};
  const kind = text(a.kind);
  if ((name === "delete_node" || kind === "delete_confirmation") && text(a.nodeId)) {
    const nodeKind = NODE_KINDS.has(String(a.nodeKind)) ? (a.nodeKind as DeleteConfirmation["nodeKind"]) : "folder";
    const c: DeleteConfirmation = {
      status: "pending",
      nodeId: a.nodeId as string,
      nodeKind,
      title: text(a.title) || "Untitled",
      path: strings(a.path),
      descendantCount: count(a.descendantCount),
      descendantPreview: strings(a.descendantPreview),
    };
    if (text(a.dbId)) c.dbId = a.dbId as string;
    if (text(a.reason)) c.reason = a.reason as string;
    return { confirmation: c };
  }
  if (kind === "schema_confirmation" && text(a.dbId) && text(a.propertyName) && isObj(a.edit)) {
    const op = a.edit.op;
    if (op !== "addProperty" && op !== "updateProperty" && op !== "deleteProperty") return {};
    return {
      schemaConfirmation: {
        status: "pending",
        dbId: a.dbId as string,
        dbTitle: text(a.dbTitle) ?? "",
        propertyName: a.propertyName as string,
        edit: a.edit as SchemaConfirmation["edit"],
        cleared: count(a.cleared),
        title: text(a.title) || "Change property",
      },
    };
  }
  if (kind === "blocks_confirmation" && text(a.pageId) && Array.isArray(a.ops)) {
    return {
      blocksConfirmation: {
        status: "pending",
        pageId: a.pageId as string,
        pageTitle: text(a.pageTitle) || "Untitled",
        ops: a.ops,
        ...(text(a.reason) ? { reason: a.reason as string } : {}),
        title: text(a.title) || "Change blocks",
      },
    };
  }
  if (kind === "canvas_confirmation" && text(a.pageId) && Array.isArray(a.ops)) {
    return {
      canvasConfirmation: {
        status: "pending",
        pageId: a.pageId as string,
        pageTitle: text(a.pageTitle) || "Untitled",
        ops: a.ops,
        ...(a.switchToCanvas === true ? { switchToCanvas: true } : {}),
        ...(a.embedInPage !== undefined ? { embedInPage: a.embedInPage } : {}),
        items: Array.isArray(a.items) ? (a.items.filter(isObj) as CanvasConfirmation["items"]) : [],
        ...(text(a.reason) ? { reason: a.reason as string } : {}),
        title: text(a.title) || "Change canvas",
      },
    };
  }
  return {};
}

function defaultSummary(name: string, a: Obj): string {
  const title = text(a.title) || undefined;
  switch (name) {
    case "search_notes": {
      const n = Array.isArray(a.results) ? a.results.length : 0;
      return n === 1 ? "Found 1 matching note" : `Found ${n} matching notes`;
    }
    case "read_page":
      return `Read ${title ?? "page"}${a.truncated === true ? " (truncated)" : ""}`;
    case "list_tree":
      return plural(Array.isArray(a.nodes) ? a.nodes.length : 0, "item", "items").replace(/^/, "Listed ");
    case "list_databases": {
      const n = Array.isArray(a.databases) ? a.databases.length : 0;
      return n === 1 ? "Found 1 database" : `Found ${n} databases`;
    }
    case "query_database":
      return `Queried ${title || "database"} (${Array.isArray(a.rows) ? a.rows.length : 0} of ${count(a.totalRows)} rows)`;
    case "update_page":
      return text(a.summary) || (text(a.afterTitle) ? `Updated ${a.afterTitle}` : "Updated page");
    case "create_page":
      return `Created ${title ?? "page"}`;
    case "create_folder":
      return `Created folder ${title ?? "folder"}`;
    case "move_node":
      return text(a.summary) || (title ? `Moved ${title}` : "Moved item");
    case "rename_node":
      return text(a.summary) || (text(a.afterTitle) ? `Renamed to ${a.afterTitle}` : "Renamed item");
    case "delete_node":
      return `Delete confirmation for ${title ?? "item"}`;
    default:
      return "Completed";
  }
}

/** What a tool answer gives its call record; status "error" for an answer with an error. */
export function readToolAnswer(name: string, output: unknown): { status: "done" | "error" } & ToolRecordFields {
  const a = isObj(output) ? output : {};
  if (typeof a.error === "string" && a.error) return { status: "error", summary: a.error };
  const cards = confirmations(name, a);
  const confirmTitle =
    cards.confirmation || cards.schemaConfirmation || cards.blocksConfirmation || cards.canvasConfirmation
      ? text(a.title) ||
        (cards.canvasConfirmation ? "canvas" : cards.blocksConfirmation ? "blocks" : cards.schemaConfirmation ? "property" : "item")
      : null;
  const isResult = RESULT_KINDS.has(text(a.kind) ?? "");
  const out: { status: "done" } & ToolRecordFields = { status: "done", ...cards };
  const change = changeRecord(name, a);
  if (change) out.change = change;
  if (isResult) out.result = a;
  if (confirmTitle !== null) out.summary = cards.confirmation && name === "delete_node" ? defaultSummary(name, a) : `Confirmation needed: ${confirmTitle}`;
  else if (isResult && text(a.summary)) out.summary = a.summary as string;
  else out.summary = defaultSummary(name, a);
  return out;
}

// Pill labels

export const TOOL_LABELS: Readonly<Record<string, readonly [string, string]>> = {
  search_notes: ["Searching notes…", "Searched notes"],
  read_page: ["Reading page…", "Read page"],
  list_tree: ["Browsing workspace…", "Listed workspace"],
  list_databases: ["Listing databases…", "Listed databases"],
  query_database: ["Querying database…", "Queried database"],
  update_page: ["Editing page…", "Edited page"],
  edit_blocks: ["Editing page…", "Edited page"],
  create_page: ["Creating page…", "Created page"],
  create_folder: ["Creating folder…", "Created folder"],
  move_node: ["Moving item…", "Moved item"],
  rename_node: ["Renaming item…", "Renamed item"],
  delete_node: ["Preparing deletion…", "Requested deletion"],
  edit_canvas: ["Drawing on the canvas…", "Changed the canvas"],
  add_diagram: ["Drawing a diagram…", "Drew a diagram"],
  read_canvas: ["Reading canvas…", "Read canvas"],
  get_backlinks: ["Finding backlinks…", "Found backlinks"],
  add_database_row: ["Adding a row…", "Added a row"],
  update_database_row: ["Updating a row…", "Updated a row"],
  upsert_database_rows: ["Saving rows…", "Saved rows"],
  trash_database_row: ["Moving a row to Trash…", "Moved a row to Trash"],
  create_database: ["Creating database…", "Created database"],
  add_database_property: ["Adding a property…", "Added a property"],
  update_database_property: ["Changing a property…", "Changed a property"],
  delete_database_property: ["Deleting a property…", "Deleted a property"],
  add_view: ["Adding a view…", "Added a view"],
  update_view: ["Changing a view…", "Changed a view"],
  delete_view: ["Deleting a view…", "Deleted a view"],
  restore: ["Restoring from Trash…", "Restored from Trash"],
  list_trash: ["Checking Trash…", "Checked Trash"],
  list_unreviewed: ["Finding unreviewed items…", "Found unreviewed items"],
  mark_reviewed: ["Marking as reviewed…", "Marked as reviewed"],
  set_task_stage: ["Moving a task…", "Moved a task"],
  daily_tasks: ["Reading daily tasks…", "Read daily tasks"],
  list_templates: ["Listing templates…", "Listed templates"],
  list_activity: ["Reading activity…", "Read activity"],
  undo_activity: ["Undoing…", "Undone"],
  list_changes: ["Checking recent changes…", "Checked recent changes"],
};

const cutTitle = (t: string) => (t.length > 40 ? t.slice(0, 39).trimEnd() + "…" : t);

function runningLabel(name: string, input: unknown): string {
  const i = isObj(input) ? input : {};
  const base = TOOL_LABELS[name]?.[0] ?? "Working…";
  if (name === "search_notes" && text(i.query)) return `Searching notes for "${cutTitle(i.query as string)}"…`;
  if ((name === "create_page" || name === "create_folder" || name === "create_database") && text(i.title)) {
    return `${base.replace(/…$/, "").replace(/ page$/, "")} "${cutTitle(i.title as string)}"…`;
  }
  if (name === "add_diagram" && isObj(i.place) && text(i.place.newFrame)) return `Drawing "${cutTitle(i.place.newFrame as string)}"…`;
  return base;
}

export interface PillState {
  toolName: string;
  input?: unknown;
  status: "running" | "done" | "error";
  summary?: string;
  result?: unknown;
  confirmation?: unknown;
  schemaConfirmation?: unknown;
  blocksConfirmation?: unknown;
  canvasConfirmation?: unknown;
}

export function pillLabel(c: PillState): string {
  const labels = TOOL_LABELS[c.toolName];
  if (c.status === "running") return runningLabel(c.toolName, c.input);
  if (c.status === "error") return labels ? `${labels[0].replace(/…$/, "")} failed` : "Failed";
  if ((c.result || c.confirmation || c.schemaConfirmation || c.blocksConfirmation || c.canvasConfirmation) && c.summary) return c.summary;
  const i = isObj(c.input) ? c.input : {};
  if (c.toolName === "search_notes" && text(i.query)) return `Searched notes for "${cutTitle(i.query as string)}"`;
  const withSummary = ["read_page", "update_page", "create_page", "create_folder", "move_node", "rename_node", "delete_node"];
  if (withSummary.includes(c.toolName) && c.summary && !c.summary.startsWith("Page not found")) return c.summary;
  return labels?.[1] ?? "Done";
}
