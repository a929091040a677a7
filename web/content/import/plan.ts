// Planning an import: read the chosen files into a plan of folders, pages,
// databases, files and warnings without touching any workspace.

import type { InputFile } from "@/content/transfer/input-file";
import { TransferError } from "@/content/transfer/errors";
import { commonFolder, intakeFiles } from "./intake";
import { planMarkdownFiles } from "./plan-markdown";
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
  if (source !== "markdown" && source !== "obsidian") throw new TransferError("unsupported-format");
  const intake = await intakeFiles(files);
  const warnings = [...intake.warnings];
  const input = source === "obsidian" ? vaultFiles(intake.files) : intake.files;
  const folders = source === "obsidian" ? intake.folders.filter((f) => isVaultContent(`${f}/x`)) : intake.folders;
  const parts = await planMarkdownFiles(input, warnings, folders);
  const rootName = options.rootName?.trim() || intake.archiveStem || commonFolder(files) || DEFAULT_ROOT[source];
  const plan = { source, rootName, nodes: parts.nodes, blobs: parts.blobs, warnings };
  return { ...plan, summary: summarize(plan) };
}
