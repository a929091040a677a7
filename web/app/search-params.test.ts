import { describe, expect, it } from "vitest";
import { searchValidators as v } from "@/app/search-params";

describe("route search parameters", () => {
  it.each([
    ["search", { q: "" }, {}],
    ["search", { q: "plan" }, { q: "plan" }],
    ["search", { q: 42 }, { q: "42" }],
    ["page", { row: "r1" }, {}],
    ["page", { row: "r1", db: "d1", mode: "canvas" }, { row: "r1", db: "d1", mode: "canvas" }],
    ["page", { mode: "board" }, {}],
    ["settings", { delete: "1" }, { delete: "1" }],
    ["settings", { delete: 1 }, { delete: "1" }],
    ["settings", { delete: 2, error: "   " }, {}],
    ["settings", { error: "  bad  " }, { error: "bad" }],
    ["verifyEmail", { error: " TOKEN_EXPIRED " }, { error: "TOKEN_EXPIRED" }],
    ["start", { verified: 1, error: "" }, { verified: "1" }],
    ["database", { v: "", row: "x" }, { row: "x" }],
    ["resetPassword", { token: ["a"] }, {}],
  ] as const)("%s %j", (name, input, expected) => {
    expect((v as Record<string, (s: Record<string, unknown>) => unknown>)[name]({ ...input })).toEqual(expected);
  });
});
