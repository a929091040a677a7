import { describe, expect, it } from "vitest";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { MemoryKeyRing } from "@/e2ee/sealed-test-kit";
import { sealedPageFiles } from "@/e2ee/sealed-page-files";

describe("an encrypted page's attachments against a synced limit", () => {
  it("refuses a file whose sealed bytes exceed the limit, though its plain bytes fit, and stores nothing", async () => {
    const ring = new MemoryKeyRing();
    ring.add(1, await generateWorkspaceKey());
    const stored: Blob[] = [];
    const files = { putBlob: async (f: Blob) => (stored.push(f), { hash: "a".repeat(64), mime: f.type, size: f.size }) };
    const page = sealedPageFiles(files, null, ring);
    const file = (n: number) => new File([new Uint8Array(n).fill(1)], "notes.bin");
    await expect(page.uploadFile(file(1000), 1000)).rejects.toThrow("File is too large (0.0 MB). The limit is 0 MB.");
    expect(stored).toEqual([]);
    await expect(page.uploadFile(file(1000), 1033)).resolves.toMatchObject({ src: `eblob:${"a".repeat(64)}`, size: 1000 });
    // On this device the sealed limit allows for the added bytes.
    await expect(page.uploadFile(file(1000), 52428800)).resolves.toMatchObject({ size: 1000 });
    expect(stored.map((f) => f.size)).toEqual([1033, 1033]);
  });
});
