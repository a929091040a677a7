import { describe, expect, it } from "vitest";
import { canvasKeyAction, type CanvasKeyContext } from "./keys";

const ev = (key: string, mods: Partial<{ ctrl: boolean; meta: boolean; alt: boolean; shift: boolean }> = {}, code?: string) => ({
  key,
  code,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  altKey: !!mods.alt,
  shiftKey: !!mods.shift,
});
const linux: CanvasKeyContext = { typing: false, readOnly: false, mac: false };

describe("canvasKeyAction", () => {
  it.each([
    [ev("="), linux, null],
    [ev("=", { ctrl: true }), linux, { kind: "zoomIn" }],
    [ev("+", { ctrl: true, shift: true }), linux, { kind: "zoomIn" }],
    [ev("-", { ctrl: true }), { ...linux, typing: true }, { kind: "zoomOut" }],
    [ev("0", { ctrl: true, alt: true }), linux, null],
    [ev("!", { shift: true }, "Digit1"), linux, { kind: "zoomFit" }],
    [ev("z", { ctrl: true }), linux, { kind: "undo" }],
    [ev("z", { ctrl: true }), { ...linux, typing: true }, null],
    [ev("z", { ctrl: true }), { ...linux, typing: true, canvasField: true }, { kind: "undo" }],
    [ev("Z", { ctrl: true, shift: true }), linux, { kind: "redo" }],
    [ev("y", { ctrl: true }), linux, { kind: "redo" }],
    [ev("y", { meta: true }), { ...linux, mac: true }, null],
    [ev("z", { meta: true }), { ...linux, mac: true }, { kind: "undo" }],
    [ev("z", { ctrl: true }), { ...linux, mac: true }, null],
    [ev("z", { ctrl: true }), { ...linux, readOnly: true }, null],
    [ev("a", { ctrl: true }), { ...linux, readOnly: true }, { kind: "selectAll" }],
    [ev("Tab", { shift: true }), linux, { kind: "previous" }],
    [ev("d", { ctrl: true }), linux, { kind: "duplicate" }],
    [ev("]", { ctrl: true, alt: true }, "BracketRight"), linux, { kind: "order", order: "front" }],
    [ev("[", { ctrl: true }, "BracketLeft"), linux, { kind: "order", order: "backward" }],
    [ev("å", { alt: true }, "KeyA"), linux, { kind: "align", edge: "left" }],
    [ev("V", { alt: true, shift: true }, "KeyV"), linux, { kind: "distribute", axis: "v" }],
    [ev("Backspace"), linux, { kind: "delete" }],
    [ev("Delete", { shift: true }), linux, { kind: "delete" }],
    [ev("Enter", { shift: true }), linux, { kind: "enter" }],
    [ev("Enter", { shift: true }), { ...linux, readOnly: true }, null],
    [ev("Delete", { ctrl: true }), linux, null],
    [ev("Delete"), { ...linux, readOnly: true }, null],
    [ev("ArrowLeft", { shift: true }), linux, { kind: "nudge", dx: -10, dy: 0 }],
    [ev("ArrowDown"), linux, { kind: "nudge", dx: 0, dy: 1 }],
    [ev("n"), linux, { kind: "tool", tool: "note" }],
    [ev("n"), { ...linux, typing: true }, null],
    [ev("p"), { ...linux, readOnly: true }, null],
    [ev("Escape"), { ...linux, typing: true }, { kind: "escape" }],
    [ev("Enter"), { ...linux, readOnly: true }, { kind: "enter" }],
  ])("%o in %o gives %o", (e, ctx, want) => {
    expect(canvasKeyAction(e, ctx)).toEqual(want);
  });
});
