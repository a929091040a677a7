// Run: cd web && npx vitest bench --run --root "$PWD" --dir ../bench/e2ee
// Sealing throughput: a document entry and a sealed file of 1 MiB, and a
// 200-byte entry, each beside raw Web Crypto AES-GCM on the same bytes with a
// fresh nonce (the floor). Vitest prints each pair's ratio; the goal for
// 1 MiB is within 1.2x of the floor.
import { bench, describe } from "vitest";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { sealEntry } from "@/e2ee/entry";
import { sealFileRecord } from "@/e2ee/sealed-file";

const key = await generateWorkspaceKey();
const subtle = globalThis.crypto.subtle;
const bytes = (n: number) => {
  const b = new Uint8Array(n);
  for (let i = 0; i < n; i += 65536) globalThis.crypto.getRandomValues(b.subarray(i, Math.min(n, i + 65536)));
  return b;
};
const raw = (plaintext: Uint8Array) =>
  subtle.encrypt({ name: "AES-GCM", iv: globalThis.crypto.getRandomValues(new Uint8Array(12)) }, key, plaintext as Uint8Array<ArrayBuffer>);

for (const [label, size] of [
  ["1 MiB", 1048576],
  ["200 bytes", 200],
] as const) {
  const plaintext = bytes(size);
  describe(`seal ${label}`, () => {
    bench("raw AES-GCM (floor)", async () => {
      await raw(plaintext);
    });
    bench("document entry", async () => {
      await sealEntry({ key, epoch: 1, kind: "delta", plaintext, docKind: "epage", docId: "bench" });
    });
    bench("sealed file", async () => {
      await sealFileRecord(key, 1, plaintext);
    });
  });
}
