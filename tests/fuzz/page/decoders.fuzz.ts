// The page's readers of outside bytes, driven by fast-check for a fixed
// time (FUZZ_SECONDS, shared between the properties): storage replies,
// CSV, front matter and ZIP archives. Each may refuse its input only with
// its own error, and what the writers write reads back the same.
import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { zipSync } from "fflate";
import { decodeOpen, decodePlain, decodeRows } from "@/store/wire";
import { NativeSqlError } from "@/store/sql-error";
import { parseCsvRecords, writeCsv } from "@/content/transfer/csv";
import { readFrontMatter, writeFrontMatter, type FrontMatterScalar } from "@/content/transfer/front-matter";
import { readZipBytes } from "@/content/transfer/zip-read";
import { TransferError } from "@/content/transfer/errors";

const seconds = Number(process.env.FUZZ_SECONDS ?? "20");
const share = Math.max(1000, (seconds * 1000) / 5);
const budget = { numRuns: Number.MAX_SAFE_INTEGER, interruptAfterTimeLimit: share, markInterruptAsFailure: false };
const timeout = share + 30_000;

/** Runs `read`; an error must be of the reader's own kind. */
function refusesOnlyWith(kind: new (...args: never[]) => Error, read: () => unknown): void {
  try {
    read();
  } catch (error) {
    if (!(error instanceof kind)) throw error;
  }
}

const u32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
// Replies that start out well formed, so the mutations reach past the header.
const replyBytes = fc.oneof(
  fc.uint8Array({ maxLength: 64 }),
  fc
    .tuple(fc.nat(4), fc.nat(4), fc.uint8Array({ maxLength: 48 }))
    .map(([columns, rows, rest]) => new Uint8Array([0, ...u32(columns), ...u32(rows), ...rest])),
  fc
    .tuple(fc.constantFrom(0, 1, 0x7fffffff, 0xffffffff), fc.constantFrom(0, 1, 0xffffffff), fc.uint8Array({ maxLength: 16 }))
    .map(([columns, rows, rest]) => new Uint8Array([0, ...u32(columns), ...u32(rows), ...rest])),
);

const scalar: fc.Arbitrary<Exclude<FrontMatterScalar, null>> = fc.oneof(
  fc.string({ unit: "grapheme-composite" }),
  fc.string(),
  fc.boolean(),
  fc.integer(),
  fc.double({ noNaN: true, noDefaultInfinity: true }).filter((n) => !Object.is(n, -0) && (!Number.isInteger(n) || Number.isSafeInteger(n))),
);

describe("page-side readers", () => {
  it(
    "storage replies are read or refused with a storage error",
    () => {
      fc.assert(
        fc.property(replyBytes, (bytes) => {
          refusesOnlyWith(NativeSqlError, () => decodePlain(bytes));
          refusesOnlyWith(NativeSqlError, () => decodeOpen(bytes));
          let rows: unknown[][] = [];
          refusesOnlyWith(NativeSqlError, () => (rows = decodeRows(bytes)));
          const values = rows.reduce((n, r) => n + r.length, 0);
          expect(values).toBeLessThanOrEqual(bytes.length);
        }),
        budget,
      );
    },
    timeout,
  );

  it(
    "CSV reads back what was written",
    () => {
      const field = fc.oneof(fc.string(), fc.constantFrom("\ufeff", '"', ",", "\r\n", "\n", "\r", " "));
      const row = fc.array(fc.oneof(field, fc.array(field, { maxLength: 4 }).map((p) => p.join(""))), { minLength: 1, maxLength: 5 });
      fc.assert(
        fc.property(fc.array(row, { maxLength: 6 }), (rows) => {
          // A row of one empty field is a blank line, which readers skip at the end.
          fc.pre(!(rows.length > 0 && rows.at(-1)!.length === 1 && rows.at(-1)![0] === ""));
          expect(parseCsvRecords(writeCsv(null, rows))).toEqual(rows);
        }),
        budget,
      );
    },
    timeout,
  );

  it(
    "front matter reads back what was written, and any text is read",
    () => {
      const key = fc.string({ minLength: 1 }).filter((k) => !["__proto__", "constructor", "prototype"].includes(k.trim()) && k.trim() === k);
      const value = fc.oneof(scalar, fc.array(scalar, { maxLength: 4 }));
      fc.assert(
        fc.property(fc.dictionary(key, value, { maxKeys: 5 }), fc.string(), (data, body) => {
          const read = readFrontMatter(writeFrontMatter(data) + body);
          expect(read.data).toEqual(data);
          if (Object.keys(data).length > 0) expect(read.body).toBe(body);
        }),
        budget,
      );
      fc.assert(
        fc.property(fc.string(), fc.string(), (head, rest) => {
          readFrontMatter(`---\n${head}\n---\n${rest}`);
          readFrontMatter(head);
        }),
        budget,
      );
    },
    timeout * 2,
  );

  it(
    "damaged ZIP archives are refused with a transfer error",
    () => {
      const archive = zipSync({
        "notes/a.md": new TextEncoder().encode("# A\n\nhello ".repeat(20)),
        "b.csv": [new TextEncoder().encode("x,y\n1,2\n"), { level: 0 }],
      });
      const damage = fc.array(fc.tuple(fc.nat(archive.length - 1), fc.integer({ min: 1, max: 255 })), { minLength: 1, maxLength: 6 });
      fc.assert(
        fc.property(damage, fc.nat(archive.length), (flips, cut) => {
          const bytes = archive.slice(0, Math.max(cut, archive.length - 8));
          for (const [at, mask] of flips) if (at < bytes.length) bytes[at] ^= mask;
          refusesOnlyWith(TransferError, () => readZipBytes(bytes, { maxBytes: 1 << 20 }));
        }),
        budget,
      );
    },
    timeout,
  );
});
