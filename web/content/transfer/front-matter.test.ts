import { describe, expect, it } from "vitest";
import { readFrontMatter, writeFrontMatter } from "./front-matter";

describe("writing front matter", () => {
  it("writes keys in order, lists as blocks, and leaves out missing values", () => {
    const text = writeFrontMatter({
      title: "Plan",
      done: true,
      score: 4.5,
      tags: ["work", "q1"],
      aliases: [],
      cover: null,
      icon: undefined,
      "my key": "x",
    });
    expect(text).toBe('---\ntitle: Plan\ndone: true\nscore: 4.5\ntags:\n  - work\n  - q1\naliases: []\n"my key": x\n---\n');
  });

  it("writes no block without keys", () => {
    expect(writeFrontMatter({})).toBe("");
    expect(writeFrontMatter({ a: null })).toBe("");
  });

  it.each([
    ["", '""'],
    [" padded", '" padded"'],
    ["yes", '"yes"'],
    ["NULL", '"NULL"'],
    ["~", '"~"'],
    [".inf", '".inf"'],
    ["0x1A", '"0x1A"'],
    ["0o17", '"0o17"'],
    ["1e5", '"1e5"'],
    ["-3", '"-3"'],
    ["- item", '"- item"'],
    ["a: b", '"a: b"'],
    ["50% plan", '"50% plan"'],
    ['say "hi"\n\tthen\\', '"say \\"hi\\"\\n\\tthen\\\\"'],
    ["Plain words", "Plain words"],
    ["2024-01-02T03:04:05.000Z", '"2024-01-02T03:04:05.000Z"'],
  ])("quotes the text %j as %s", (value, written) => {
    expect(writeFrontMatter({ v: value })).toBe(`---\nv: ${written}\n---\n`);
  });

  it("quotes keys that are keywords or not plain", () => {
    expect(writeFrontMatter({ true: 1, "a:b": 2 })).toBe('---\n"true": 1\n"a:b": 2\n---\n');
  });
});

describe("reading front matter", () => {
  it("reads scalars, lists, comments and quoting", () => {
    const text = [
      "\ufeff---",
      "# comment",
      "title: My page # trailing comment",
      'quoted: "a \\"b\\"\\nc"',
      "single: 'it''s'",
      "flag: TRUE",
      "count: 12",
      "ratio: -0.5",
      "nothing: ~",
      "empty:",
      "flow: [a, 'b, c', \"d\", 3]",
      "block:",
      "  - one",
      "  - 2",
      "  nested: ignored",
      "'odd key': v",
      "__proto__: polluted",
      "constructor: x",
      "---",
      "Body line",
    ].join("\r\n");
    const { data, body, hasFrontMatter } = readFrontMatter(text);
    expect(hasFrontMatter).toBe(true);
    expect(body).toBe("Body line");
    expect(data).toEqual({
      title: "My page",
      quoted: 'a "b"\nc',
      single: "it's",
      flag: true,
      count: 12,
      ratio: -0.5,
      nothing: null,
      empty: null,
      flow: ["a", "b, c", "d", 3],
      block: ["one", 2],
      "odd key": "v",
    });
    expect(Object.getPrototypeOf(data)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it.each([
    ["no block", "# Title\n", false],
    ["an unclosed block", "---\ntitle: x\n", false],
    ["a block closed by dots", "---\ntitle: x\n...\nbody", true],
    ["a block at the very end", "---\ntitle: x\n---", true],
  ])("handles %s", (_, text, has) => {
    const result = readFrontMatter(text);
    expect(result.hasFrontMatter).toBe(has);
    if (!has) expect(result.body).toBe(text);
  });

  it("round-trips list items and values holding line and paragraph separators", () => {
    const data = { list: ["\u2028", "a\u2029b"], one: "x\u2028y" };
    expect(readFrontMatter(writeFrontMatter(data)).data).toEqual(data);
  });

  it("round-trips values that look like other types", () => {
    const data = { title: "0x1A", version: "1.0", answer: "yes", n: 42, t: false, empty: "", list: ["true", "#tag", "3"] };
    expect(readFrontMatter(writeFrontMatter(data) + "body").data).toEqual(data);
  });

  it("keeps bare hexadecimal, leading-zero and oversized numbers as text", () => {
    const { data } = readFrontMatter("---\na: 0x1A\nb: 007\nc: 12345678901234567890\n---\n");
    expect(data).toEqual({ a: "0x1A", b: "007", c: "12345678901234567890" });
  });

  it("finds each key at its first colon", () => {
    const cases: [string, Record<string, unknown>][] = [
      ["a : 1", { a: 1 }],
      ["url: http://x.org/a:b", { url: "http://x.org/a:b" }],
      ["a:\tb", { a: "b" }],
      ["a:b: c", {}],
      ["a:1", {}],
      [": v", {}],
      ["k:", { k: null }],
    ];
    for (const [line, data] of cases) expect(readFrontMatter(`---\n${line}\n---\n`).data, line).toEqual(data);
  });

  it("reads keys and lines with long runs of spaces", () => {
    // A backtracking key pattern spends seconds on each of these lines.
    const pad = " ".repeat(50_000);
    const lines: string[] = [];
    for (let i = 0; i < 10; i++) lines.push(`x${pad}`, `k${i}${pad}: v${i}`);
    const { data, body } = readFrontMatter(`---\n${lines.join("\n")}\n---\nbody`);
    expect(data).toEqual(Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`k${i}`, `v${i}`])));
    expect(body).toBe("body");
  });
});
