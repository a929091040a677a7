import { describe, expect, it } from "vitest";
import { createFakeEndpoint } from "@/store/fake-endpoint";
import { NativeSqlError } from "@/store/sql-error";
import { SqlLink } from "@/store/sql-link";
import { decodeOpen, decodePlain, decodeRows, encodeStatement } from "@/store/wire";

const bytes = (...parts: (number | number[])[]) => Uint8Array.from(parts.flat());
const u32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const text = (s: string) => [...u32(new TextEncoder().encode(s).length), ...new TextEncoder().encode(s)];

function thrown(work: () => unknown): NativeSqlError {
  try {
    work();
  } catch (error) {
    expect(error).toBeInstanceOf(NativeSqlError);
    return error as NativeSqlError;
  }
  throw new Error("did not throw");
}

describe("statement encoding", () => {
  it.each([
    [9007199254740991, 1],
    [-9007199254740991, 1],
    [0, 1],
    [9007199254740992, 2],
    [1.5, 2],
    [Number.NaN, 2],
    [Number.POSITIVE_INFINITY, 2],
  ])("sends %d with tag %d", (value, tag) => {
    const s = encodeStatement("?", [value]);
    // prepared byte, text "?" (4 + 1), count (4), then the value's tag.
    expect(s[10]).toBe(tag);
  });

  it("marks a statement prepared whenever a list is given, even empty", () => {
    expect(encodeStatement("SELECT 1")[0]).toBe(0);
    expect(encodeStatement("SELECT 1", [])[0]).toBe(1);
  });

  it("writes integers as big-endian two's complement", () => {
    const s = encodeStatement("?", [-2]);
    expect([...s.slice(11)]).toEqual([255, 255, 255, 255, 255, 255, 255, 254]);
  });
});

describe("reply decoding", () => {
  it("reads the open reply with the session first", () => {
    expect(decodeOpen(bytes(0, text("sess"), text("store")))).toEqual({ sessionId: "sess", storeId: "store" });
  });

  it("reads error replies with and without the trailing index", () => {
    const full = thrown(() => decodePlain(bytes(1, [0, 0, 8, 19], text("UNIQUE failed"), u32(2))));
    expect([full.message, full.code, full.index]).toEqual(["UNIQUE failed", 2067, 2]);
    const short = thrown(() => decodePlain(bytes(1, [0, 0, 0, 1], text("stale session"))));
    expect([short.message, short.code, short.index]).toEqual(["stale session", 1, -1]);
    expect(thrown(() => decodePlain(new Uint8Array(0))).message).toBe("empty response");
  });

  it("reads rows and refuses unsafe integers and unknown tags", () => {
    const empty = bytes(0, u32(2), u32(0));
    expect(decodeRows(empty)).toEqual([]);
    const row = bytes(0, u32(3), u32(1), 1, [0, 0, 0, 0, 0, 0, 0, 42], 3, text("é"), 0);
    expect(decodeRows(row)).toEqual([[42, "é", null]]);
    const big = bytes(0, u32(1), u32(1), 1, [0, 0x20, 0, 0, 0, 0, 0, 0]);
    const e = thrown(() => decodeRows(big));
    expect([e.message, e.code]).toEqual(["integer 9007199254740992 is outside JavaScript's safe range", -1]);
    const minimum = bytes(0, u32(1), u32(1), 1, [0x80, 0, 0, 0, 0, 0, 0, 0]);
    expect(thrown(() => decodeRows(minimum)).message).toBe(
      "integer -9223372036854775808 is outside JavaScript's safe range",
    );
    expect(thrown(() => decodeRows(bytes(0, u32(1), u32(1), 9))).message).toBe("bad value tag 9");
    expect(thrown(() => decodeRows(bytes(0, u32(1), u32(5), 0))).message).toBe("truncated response");
    // Counts far beyond the body are refused before any row is made.
    for (const [columns, count] of [[0xffffffff, 0xffffffff], [0, 0xffffffff], [0xffffffff, 1]]) {
      expect(thrown(() => decodeRows(bytes(0, u32(columns), u32(count), 0, 0))).message).toBe("truncated response");
    }
  });
});

describe("values through a database", () => {
  it("keep their type both ways, and an unsafe integer read back is refused", () => {
    const endpoint = createFakeEndpoint();
    const link = new SqlLink({ url: "qvsql://localhost", secret: "s", transport: endpoint.transport });
    const blob = Uint8Array.of(0, 255, 7);
    const got = link.rows("SELECT ?1, typeof(?2), ?3, ?4, ?5, typeof(?6)", [
      9007199254740991,
      9007199254740992,
      "naïve ✓",
      blob,
      null,
      2,
    ]);
    expect(got).toEqual([[9007199254740991, "real", "naïve ✓", blob, null, "integer"]]);
    expect(() => link.rows("SELECT 9007199254740992", [])).toThrow("outside JavaScript's safe range");
    endpoint.close();
  });
});
