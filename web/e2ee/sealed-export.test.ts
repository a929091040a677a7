import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { sealedExportSource } from "@/e2ee/sealed-export";
import { sealFile } from "@/e2ee/sealed-files";
import { MemoryKeyRing } from "@/e2ee/sealed-test-kit";
import type { ExportSource } from "@/content/export/export-markdown";
import type { IndexNode } from "@/content/index-doc";

const inner = new Y.Doc();
inner.getText("t").insert(0, "inner text");

async function setup(withKey: boolean) {
  const ring = new MemoryKeyRing();
  const key = await generateWorkspaceKey();
  ring.add(1, key);
  const sealedFile = new Uint8Array(await (await sealFile(new Blob(["GIF89a..."]), ring)).arrayBuffer());
  if (!withKey) ring.lock();
  const base: ExportSource = {
    loadDoc: async () => null,
    blobInfo: async () => null,
    readBlob: async (hash) => (hash === "s" ? { bytes: sealedFile, mime: "application/vnd.norvane.sealed" } : hash === "bad" ? { bytes: new Uint8Array(40), mime: "application/vnd.norvane.sealed" } : null),
  };
  const docs = { open: async (name: string) => ({ name, doc: inner, release() {} }) };
  const sealed = { isSealed: (n: string) => n.endsWith(":e"), whenReady: async () => {}, bridgeFor: () => null };
  return sealedExportSource(base, { keys: ring, docs, sealed });
}

describe("exporting encrypted pages", () => {
  it("leaves encrypted nodes out without a key", async () => {
    const source = await setup(false);
    expect(source.skipNode?.({ id: "e", encrypted: true } as IndexNode)).toBe(true);
    expect(source.skipNode?.({ id: "p" } as IndexNode)).toBe(false);
  });

  it("reads an encrypted page's plain document and opens its sealed files, leaving out one that can't be opened", async () => {
    const source = await setup(true);
    expect(source.skipNode).toBeUndefined();
    const doc = new Y.Doc();
    Y.applyUpdate(doc, (await source.loadDoc("ws:w:page:e"))!);
    expect(doc.getText("t").toString()).toBe("inner text");
    expect(await source.readBlob("s")).toMatchObject({ mime: "image/gif" });
    expect(await source.readBlob("bad")).toBeNull();
  });
});
