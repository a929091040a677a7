// Running an export from the interface: flush the open documents, load the
// export module on first use, read through the store, save the file and say
// how it went.

import type * as Y from "yjs";
import { toast } from "@/app/kit/toaster";
import { transferErrorText } from "@/content/transfer/errors";
import type { ExportOptions, ExportResult, ExportSource, ExportTarget } from "@/content/export/export-markdown";
import type { Store } from "@/store/store-api";
import { saveFile } from "@/platform/save-file";
import type { RemoteFiles } from "@/app/transfer/remote-files";

export interface ExportDeps {
  store: Pick<Store, "loadDoc" | "getBlob" | "call">;
  docs: { flush(): Promise<void> };
  workspaceId: string;
  /** The open index document, read in place of a stored copy. */
  index?: Y.Doc;
  /** Reads encrypted pages (or leaves them out while locked). */
  sealed?: (source: ExportSource) => Promise<ExportSource>;
  /** A syncing workspace's files that are only on the server. */
  remote?: RemoteFiles;
}

function storeSource(store: ExportDeps["store"], index?: Y.Doc, remote?: RemoteFiles): ExportSource {
  // The server's list is read once per export, and only when a file is not on this device.
  let sizes: Promise<Map<string, { mime: string; size: number }> | null> | null = null;
  const serverInfo = (hash: string) => {
    sizes ??= remote!.sizes().catch(() => null);
    return sizes.then((m) => m?.get(hash) ?? null);
  };
  return {
    ...(index ? { index } : {}),
    loadDoc: (name) => store.loadDoc(name),
    async blobInfo(hash) {
      const info = await store.call<{ mime: string; size: number } | null>("blobInfo", hash);
      return info ?? (remote ? serverInfo(hash) : null);
    },
    async readBlob(hash) {
      const file = await store.getBlob(hash);
      return file ? { bytes: new Uint8Array(await file.arrayBuffer()), mime: file.type } : null;
    },
    ...(remote
      ? {
          async fetchRemoteBlob(hash: string) {
            const file = await remote.load(hash);
            return file ? { bytes: new Uint8Array(await file.arrayBuffer()), mime: file.type } : null;
          },
        }
      : {}),
  };
}

/** The file limit a test build's run sets lower, so that small files meet the too-large choice. */
function testFilesLimit(): number | undefined {
  try {
    const n = Number(window.localStorage.getItem("qv:test-export-limit"));
    return Number.isFinite(n) && n > 0 ? n : undefined;
  } catch {
    return undefined;
  }
}

/** Flushes the workspace's documents and runs the export. */
export async function runExport(deps: ExportDeps, target: ExportTarget, options: ExportOptions = {}): Promise<ExportResult> {
  await deps.docs.flush();
  const { exportToMarkdown } = await import("@/content/export/export-markdown");
  const limit = options.maxFilesBytes ?? testFilesLimit();
  const base = storeSource(deps.store, deps.index, deps.remote);
  const source = deps.sealed ? await deps.sealed(base) : base;
  return exportToMarkdown(source, deps.workspaceId, target, { ...options, ...(limit ? { maxFilesBytes: limit } : {}) });
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The outcome notice of a saved export: its title and what was left out, if anything. */
export function exportOutcome(result: Extract<ExportResult, { kind: "file" }>): { title: string; description?: string } {
  const parts: string[] = [];
  const omitted = result.report.omittedFiles.length;
  if (omitted > 0) parts.push(`${omitted} ${omitted === 1 ? "file was" : "files were"} omitted.`);
  const skipped = result.report.skippedEncrypted ?? 0;
  if (skipped > 0) {
    parts.push(`${skipped} encrypted ${skipped === 1 ? "page was" : "pages were"} left out. Unlock them on this device to include them.`);
  }
  return { title: `Exported ${result.fileName}`, ...(parts.length ? { description: parts.join(" ") } : {}) };
}

/** Saves an export's file; false when the save dialog was cancelled. */
export async function saveExport(result: Extract<ExportResult, { kind: "file" }>): Promise<boolean> {
  if (!(await saveFile(result.fileName, result.blob))) return false;
  const outcome = exportOutcome(result);
  toast.success(outcome.title, outcome.description ? { description: outcome.description } : undefined);
  return true;
}

/** The node menu's exports: one notice from "Exporting…" to the outcome. */
export async function quickExport(deps: ExportDeps, target: ExportTarget): Promise<void> {
  const id = toast.loading("Exporting…");
  try {
    const result = await runExport(deps, target, { filesMode: "auto" });
    if (result.kind === "too-large") {
      toast.error("Export exceeds 500 MB of files", {
        id,
        description: "Open Settings → Import & export to export Markdown & CSV only or include all files.",
      });
      return;
    }
    toast.dismiss(id);
    await saveExport(result);
  } catch (error) {
    toast.error(`Could not export: ${transferErrorText(error)}`, { id });
  }
}
