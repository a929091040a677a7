import { describe, expect, it } from "vitest";
import { parseFrameLink } from "./frame-link";

const ctx = { workspaceId: "W1", origins: ["norvane://localhost"], pageShown: (id: string) => id === "P1" };

describe("frame links", () => {
  it.each([
    ["norvane://localhost/w/W1/p/P1?mode=canvas#canvas:F1", { pageId: "P1", frameId: "F1" }],
    ["norvane://localhost/w/W1/p/P1#canvas:F1", { pageId: "P1", frameId: "F1" }],
    ["norvane://localhost/w/W1/p/P1?mode=page#canvas:F1", null],
    ["norvane://localhost/w/W1/p/P1?mode=canvas#canvas:F1:B2", null],
    ["norvane://localhost/w/W2/p/P1?mode=canvas#canvas:F1", null],
    ["norvane://localhost/w/W1/p/P9?mode=canvas#canvas:F1", null],
    ["https://evil.example/w/W1/p/P1?mode=canvas#canvas:F1", null],
    ["norvane://localhost/w/W1/p/P1#block-F1", null],
    ["not a link", null],
  ])("%s", (text, want) => {
    expect(parseFrameLink(text, ctx)).toEqual(want);
  });
});
