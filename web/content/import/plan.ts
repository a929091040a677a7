// Planning an import: read the chosen files into a plan of folders, pages,
// databases, files and warnings without touching any workspace.

import type { InputFile } from "@/content/transfer/input-file";
import { commonFolder, intakeFiles } from "./intake";
import { planMarkdownFiles, type SourceRules } from "./plan-markdown";
import { isNestedExport, notionFiles, splitNotionName } from "./notion";
import { isVaultContent, vaultFiles } from "./obsidian";
import { findDumpManifest, planAffineDump } from "./affine-dump";
import { summarize, type ImportPlan, type ImportSource, type ImportWarning } from "./types";

const DEFAULT_ROOT: Record<ImportSource, string> = {
  markdown: "Markdown import",
  obsidian: "Obsidian import",
  notion: "Notion import",
  affine: "AFFiNE import",
};

const MARKDOWN_EXPORT = '"Markdown & CSV"';

/** The warning that a Notion export came as HTML, saying what that export keeps. */
async function htmlFallbackWarning(files: readonly InputFile[]): Promise<ImportWarning> {
  let columns = false;
  for (const f of files) {
    if (!/\.html?$/i.test(f.path)) continue;
    if (/class="[^"]*\bcolumn-list\b/.test(new TextDecoder().decode(await f.read()))) {
      columns = true;
      break;
    }
  }
  return {
    code: "unsupported-format",
    message: columns
      ? `Notion HTML export detected; imported via HTML fallback, which keeps column layouts. Databases import more faithfully from Notion's ${MARKDOWN_EXPORT} export, which flattens columns.`
      : `Notion HTML export detected; imported via HTML fallback. Notion's ${MARKDOWN_EXPORT} export gives better database fidelity.`,
  };
}

export interface PlanOptions {
  rootName?: string;
}

function rootNameOf(source: ImportSource, files: readonly InputFile[], archiveStem: string | null, options: PlanOptions): string {
  return options.rootName?.trim() || archiveStem || commonFolder(files) || DEFAULT_ROOT[source];
}

export async function planImport(source: ImportSource, files: readonly InputFile[], options: PlanOptions = {}): Promise<ImportPlan> {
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
    const htmlOnly = !input.some((f) => /\.(md|markdown|csv)$/i.test(f.path)) && input.some((f) => /\.html?$/i.test(f.path));
    rules = { notion: { ids: named.ids }, htmlPages: htmlOnly };
    if (htmlOnly) warnings.push(await htmlFallbackWarning(input));
  } else if (source === "affine") {
    const manifest = await findDumpManifest(input);
    if (manifest) return planAffineDump(input, manifest, warnings, rootNameOf(source, files, intake.archiveStem, options));
    for (const f of input) {
      if (/\.affine$/i.test(f.path)) {
        warnings.push({
          code: "unsupported-format",
          message: `Skipped proprietary .affine binary file "${f.path}". Export pages from AFFiNE as Markdown or HTML instead.`,
          path: f.path,
        });
      }
    }
    input = input.filter((f) => !/\.affine$/i.test(f.path));
    rules = { htmlPages: "affine" };
  }
  const parts = await planMarkdownFiles(input, warnings, folders, rules);
  const rootName = rootNameOf(source, files, intake.archiveStem, options);
  const plan = { source, rootName, nodes: parts.nodes, blobs: parts.blobs, warnings };
  return { ...plan, summary: summarize(plan) };
}
