// The import plan: what planning read from the chosen files, before any
// workspace is touched.

import type { NumberFormat, PropertyType, StatusGroup, Color } from "@/databases";
import type { JsonNode } from "@/content/blocks/types";
import type { NewCanvasElement } from "@/canvas";

export type ImportSource = "markdown" | "obsidian" | "notion" | "affine";

export type WarningCode =
  | "oversized-file"
  | "clamped-table"
  | "skipped-file"
  | "unresolved-link"
  | "unresolved-image"
  | "truncated-database"
  | "unsupported-format"
  | "invalid-frontmatter"
  | "skipped-content"
  | "downgraded-content"
  | "missing-file"
  | "journal-taken"
  | "multi-folder";

export const WARNING_LABELS: Readonly<Record<WarningCode, string>> = {
  "oversized-file": "Files over the size limit",
  "clamped-table": "Tables cut to size",
  "skipped-file": "Files skipped",
  "unresolved-link": "Links not found",
  "unresolved-image": "Images not found",
  "truncated-database": "Databases cut to size",
  "unsupported-format": "Unsupported files",
  "invalid-frontmatter": "Unreadable page properties",
  "skipped-content": "Left out",
  "downgraded-content": "Simplified",
  "missing-file": "Missing",
  "journal-taken": "Journal days already taken",
  "multi-folder": "Pages in several folders",
};

export interface ImportWarning {
  code: WarningCode;
  message: string;
  path?: string;
}

export interface PageBody {
  format: "markdown" | "html" | "json";
  content: string | JsonNode;
  sourcePath?: string;
}

interface NodeBase {
  key: string;
  parentKey?: string;
  title: string;
  sourcePath?: string;
}

export interface FolderPlan extends NodeBase {
  kind: "folder";
  icon?: string;
}

export interface PagePlan extends NodeBase, PageBody {
  kind: "page";
  createdAt?: number;
  updatedAt?: number;
  journalDate?: string;
  /** A text icon, or "local-blob:" and the path of an imported file. */
  icon?: string;
  coverSourcePath?: string;
  coverUrl?: string;
  aliases?: string[];
  mode?: "canvas";
  /** The canvas of a canvas page; `content` then holds the page note's blocks. */
  canvas?: CanvasPlan;
  /** A journal day (YYYY-MM-DD): the page becomes that day's journal page when the day is free. */
  journalDay?: string;
  notionId?: string;
}

/** A canvas as planned: its elements (the page note among them) and the blocks of the other notes. */
export interface CanvasPlan {
  elements: (NewCanvasElement & { id: string })[];
  /** Note element id to its blocks (a `doc` tree). */
  notes: Record<string, JsonNode>;
}

export interface PropertyPlan {
  name: string;
  type: PropertyType;
  options?: { name: string; color: Color; group?: StatusGroup }[];
  numberConfig?: { format: NumberFormat; currency?: string };
}

export type CellPlan = string | number | boolean | string[] | { start: string; end?: string };

export interface RowPlan {
  key: string;
  title: string;
  /** Property index to value. */
  cells: Record<number, CellPlan>;
  sourcePath?: string;
  createdAt?: number;
  updatedAt?: number;
  aliases?: string[];
  notionId?: string;
  icon?: string;
  coverSourcePath?: string;
  coverUrl?: string;
  body?: PageBody;
}

export interface DatabasePlan extends NodeBase {
  kind: "database";
  notionId?: string;
  properties: PropertyPlan[];
  rows: RowPlan[];
}

export type PlanNode = FolderPlan | PagePlan | DatabasePlan;

export interface BlobPlan {
  sourcePath: string;
  key?: string;
  fileName: string;
  size: number;
  read(): Promise<Uint8Array>;
}

export interface ImportSummary {
  folders: number;
  pages: number;
  canvases: number;
  databases: number;
  rows: number;
  files: number;
  fileBytes: number;
  warnings: number;
}

export interface ImportPlan {
  source: ImportSource;
  rootName: string;
  nodes: PlanNode[];
  blobs: BlobPlan[];
  warnings: ImportWarning[];
  summary: ImportSummary;
  pageTitles?: Record<string, string>;
  favoriteKeys?: string[];
}

export function summarize(plan: Omit<ImportPlan, "summary">): ImportSummary {
  const s: ImportSummary = { folders: 0, pages: 0, canvases: 0, databases: 0, rows: 0, files: 0, fileBytes: 0, warnings: 0 };
  for (const n of plan.nodes) {
    if (n.kind === "folder") s.folders++;
    else if (n.kind === "page") {
      s.pages++;
      if (n.mode === "canvas") s.canvases++;
    } else {
      s.databases++;
      s.rows += n.rows.length;
    }
  }
  s.files = plan.blobs.length;
  s.fileBytes = plan.blobs.reduce((n, b) => n + b.size, 0);
  s.warnings = plan.warnings.length;
  return s;
}
