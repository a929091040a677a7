import { describe, expect, it } from "vitest";
import { linkAction } from "@/app/root-bridges";

const APP = "norvane://localhost";
const SERVER = "https://notes.example.com";

describe("link interceptor", () => {
  it.each([
    ["/w/ws1/p/p1#b1", { kind: "navigate", to: "/w/ws1/p/p1#b1" }],
    ["norvane://localhost/w/ws1?x=1", { kind: "navigate", to: "/w/ws1?x=1" }],
    ["https://notes.example.com/w/ws1/p/p2", { kind: "navigate", to: "/w/ws1/p/p2" }],
    ["https://notes.example.com/about", { kind: "external", url: "https://notes.example.com/about" }],
    ["https://example.org/x", { kind: "external", url: "https://example.org/x" }],
    ["http://example.org/x", { kind: "external", url: "http://example.org/x" }],
    ["/settings", { kind: "ignore" }],
    ["mailto:a@example.org", { kind: "ignore" }],
    ["javascript:alert(1)", { kind: "ignore" }],
    ["http://[bad", { kind: "ignore" }],
  ])("%s", (href, expected) => {
    expect(linkAction(href, APP, SERVER)).toEqual(expected);
  });
});
