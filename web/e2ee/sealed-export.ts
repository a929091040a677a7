// Exports read encrypted pages through their bridges: without a current key
// they are left out and counted; with one, each is read after its bridge caught
// up, and its sealed files are opened (a file that cannot be is left out).
import * as Y from "yjs";
import type { IndexNode } from "@/content/index-doc";
import type { ExportSource } from "@/content/export/export-markdown";
import { tryParseDocName } from "@/content/names";
import type { SealedDocs } from "@/e2ee/sealed-docs";
import { openSealedFile } from "@/e2ee/sealed-files";
import type { SealKeyRing } from "@/e2ee/sealed-keys";
import { SEALED_FILE_TYPE } from "@/store/blob-ref";
import type { DocManager } from "@/sync/doc-manager";

export interface SealedExportDeps {
  keys: SealKeyRing;
  docs: Pick<DocManager, "open">;
  sealed: Pick<SealedDocs, "isSealed" | "whenReady" | "bridgeFor"> | null;
}

export async function sealedExportSource(base: ExportSource, deps: SealedExportDeps): Promise<ExportSource> {
  const current = await deps.keys.current().catch(() => null);
  if (!current) return { ...base, skipNode: (node: IndexNode) => node.encrypted === true };
  const sealed = deps.sealed;
  return {
    ...base,
    async loadDoc(name) {
      const kind = tryParseDocName(name)?.kind;
      if (!sealed || (kind !== "page" && kind !== "db") || !sealed.isSealed(name)) return base.loadDoc(name);
      const handle = await deps.docs.open(name);
      try {
        await sealed.whenReady(name);
        await sealed.bridgeFor(name)?.settle();
        return Y.encodeStateAsUpdate(handle.doc);
      } finally {
        handle.release();
      }
    },
    async readBlob(hash) {
      const file = await base.readBlob(hash);
      if (!file || file.mime !== SEALED_FILE_TYPE) return file;
      try {
        const plain = await openSealedFile(new Blob([file.bytes as Uint8Array<ArrayBuffer>]), deps.keys);
        return { bytes: new Uint8Array(await plain.arrayBuffer()), mime: plain.type };
      } catch {
        return null;
      }
    },
  };
}
