import { describe, expect, it } from "vitest";
import { formatIconValue, iconColorCss, lucideIconValue, parseIconValue } from "./icon-value";

describe("icon values", () => {
  it.each([
    ["", { kind: "none" }],
    ["📄", { kind: "emoji", emoji: "📄" }],
    ["lucide:star", { kind: "lucide", name: "star", color: "default" }],
    ["lucide:star:red", { kind: "lucide", name: "star", color: "red" }],
    ["lucide:star:#ABCDEF", { kind: "lucide", name: "star", color: "#abcdef" }],
    ["lucide:star:teal", { kind: "lucide", name: "star", color: "default" }],
    ["lucide:star:#abc", { kind: "lucide", name: "star", color: "default" }],
    ["blob:3f2a", { kind: "blob", hash: "3f2a" }],
  ])("reads %j", (text, value) => {
    expect(parseIconValue(text)).toEqual(value);
  });

  it("writes colours in lower case and the default colour without a suffix", () => {
    expect(lucideIconValue("star", "#ABCDEF")).toBe("lucide:star:#abcdef");
    expect(lucideIconValue("star", "default")).toBe("lucide:star");
    expect(lucideIconValue("star", "teal")).toBe("lucide:star");
    expect(formatIconValue(parseIconValue("lucide:folder:blue"))).toBe("lucide:folder:blue");
  });

  it("draws in the current colour, a block colour's text token or the hex colour", () => {
    expect(iconColorCss(parseIconValue("lucide:star:#ABCDEF").kind === "lucide" ? "#abcdef" : "")).toBe("#abcdef");
    expect(iconColorCss("red")).toBe("var(--block-red-text)");
    expect(iconColorCss("teal")).toBe("currentColor");
    expect(iconColorCss("default")).toBe("currentColor");
  });
});
