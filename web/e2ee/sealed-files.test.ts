import { describe, expect, it } from "vitest";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { MAX_SEALED_PLAIN_BYTES, openSealedFile, sealFile, SealedFileLockedError, SealedFileTooLargeError } from "@/e2ee/sealed-files";
import { MemoryKeyRing } from "@/e2ee/sealed-test-kit";
import { SEALED_FILE_TYPE } from "@/store/blob-ref";

describe("sealed files", () => {
  it.each([
    { size: 0, sealed: 33 },
    { size: MAX_SEALED_PLAIN_BYTES, sealed: 52428833 },
  ])("seals $size plain bytes into $sealed bytes and opens them again", async ({ size, sealed }) => {
    const ring = new MemoryKeyRing();
    ring.add(3, await generateWorkspaceKey());
    const plain = new Uint8Array(size);
    if (size) plain.set([0x47, 0x49, 0x46, 0x38, 0x39, 0x61]);
    const blob = await sealFile(new Blob([plain]), ring);
    expect(blob.size).toBe(sealed);
    expect(blob.type).toBe(SEALED_FILE_TYPE);
    const opened = await openSealedFile(blob, ring);
    expect(opened.size).toBe(size);
    expect(opened.type).toBe(size ? "image/gif" : "application/octet-stream");
  });

  it("refuses one byte over 50 MiB, and sealing or opening without the key", async () => {
    const ring = new MemoryKeyRing();
    await expect(sealFile(new Blob([new Uint8Array(MAX_SEALED_PLAIN_BYTES + 1)]), ring)).rejects.toThrow(
      new SealedFileTooLargeError(MAX_SEALED_PLAIN_BYTES + 1),
    );
    await expect(sealFile(new Blob(["x"]), ring)).rejects.toBeInstanceOf(SealedFileLockedError);
    ring.add(1, await generateWorkspaceKey());
    const sealed = await sealFile(new Blob(["x"]), ring);
    const other = new MemoryKeyRing();
    other.add(2, await generateWorkspaceKey());
    await expect(openSealedFile(sealed, other)).rejects.toThrow("Encrypted files are locked on this device. Unlock them, then try again.");
  });
});
