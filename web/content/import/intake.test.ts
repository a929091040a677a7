import { describe, expect, it } from "vitest";
import { zipSync, strToU8 } from "fflate";
import { inputFileFromBytes } from "@/content/transfer/input-file";
import { intakeFiles } from "./intake";

/** Writes an archive whose central directory declares `size` for the named entry. */
function lyingSize(bytes: Uint8Array, name: string, size: number): Uint8Array {
  const out = bytes.slice();
  const view = new DataView(out.buffer);
  for (let at = out.length - 22; at >= 0; at--) {
    if (view.getUint32(at, true) !== 0x02014b50) continue;
    const len = view.getUint16(at + 28, true);
    if (new TextDecoder().decode(out.subarray(at + 46, at + 46 + len)) === name) view.setUint32(at + 24, size, true);
  }
  return out;
}

describe("import intake", () => {
  it("rejects an archive with a path escaping its root before reading anything", async () => {
    const zip = zipSync({ "ok.md": strToU8("x"), "../evil.md": strToU8("y") });
    await expect(intakeFiles([inputFileFromBytes("a.zip", zip)])).rejects.toMatchObject({ code: "zip-slip" });
  });

  it("counts every archive of one import against the same 10,000 entries", async () => {
    const half = (tag: string) => zipSync(Object.fromEntries(Array.from({ length: 5001 }, (_, i) => [`${tag}${i}.md`, strToU8("")])));
    await expect(intakeFiles([inputFileFromBytes("a.zip", half("a")), inputFileFromBytes("b.zip", half("b"))])).rejects.toMatchObject({
      code: "zip-too-many-entries",
    });
  });

  it("skips a file declared over 50 MiB before reading it", async () => {
    const zip = zipSync({ "big.mp4": new Uint8Array(10), "note.md": strToU8("hi") }, { level: 0 });
    const intake = await intakeFiles([inputFileFromBytes("v.zip", lyingSize(zip, "big.mp4", 60 * 1048576))]);
    expect(intake.files.map((f) => f.path)).toEqual(["note.md"]);
    expect(intake.warnings).toEqual([
      { code: "oversized-file", message: 'Skipped "big.mp4" (62914560 bytes exceeds the 52428800-byte limit).', path: "big.mp4" },
    ]);
  });

  it("reads a picked folder's contents, names the archive's stem, drops junk", async () => {
    const files = ["Vault/a.md", "Vault/.DS_Store", "Vault/__MACOSX/x.md", "Vault/sub/b.md"].map((p) => inputFileFromBytes(p, strToU8("x")));
    expect((await intakeFiles(files)).files.map((f) => f.path)).toEqual(["a.md", "sub/b.md"]);
    const zip = zipSync({ "n.md": strToU8("x") });
    expect((await intakeFiles([inputFileFromBytes("Notes 2026.zip", zip)])).archiveStem).toBe("Notes 2026");
  });
});
