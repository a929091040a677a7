// Planning an import: read the chosen files into a plan of folders, pages,
// databases, files and warnings without touching any workspace.

import type { InputFile } from "@/content/transfer/input-file";
import { TransferError } from "@/content/transfer/errors";
import { commonFolder, intakeFiles } from "./intake";
import { planMarkdownFiles, type SourceRules } from "./plan-markdown";
import { isNestedExport, notionFiles, splitNotionName } from "./notion";
import { isVaultContent, vaultFiles } from "./obsidian";
import { summarize, type ImportPlan, type ImportSource } from "./types";

const DEFAULT_ROOT: Record<ImportSource, string> = {
  markdown: "Markdown import",
  obsidian: "Obsidian import",
  notion: "Notion import",
  affine: "AFFiNE import",
};

export interface PlanOptions {
  rootName?: string;
}

export async function planImport(source: ImportSource, files: readonly InputFile[], options: PlanOptions = {}): Promise<ImportPlan> {
  if (source === "affine") throw new TransferError("unsupported-format");
  const intake = await intakeFiles(files, source === "notion" ? { nestedArchive: isNestedExport } : {});
  const warnings = [...intake.warnings];
  let input = intake.files;
  let folders = intake.folders;
  let rules: SourceRules = {};
  if (source === "obsidian") {
    input = vaultFiles(input);
    folders = folders.filter((f) => isVaultContent(`${f}/x`));
  } else if (source === "notion") {
    const named = notionFiles(input);
    input = named.files;
    folders = folders.map((f) => f.split("/").map((s) => splitNotionName(s).name).join("/"));
    rules = { notion: { ids: named.ids } };
  }
  const parts = await planMarkdownFiles(input, warnings, folders, rules);
  const rootName = options.rootName?.trim() || intake.archiveStem || commonFolder(files) || DEFAULT_ROOT[source];
  const plan = { source, rootName, nodes: parts.nodes, blobs: parts.blobs, warnings };
  return { ...plan, summary: summarize(plan) };
}
