// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { TextSelection } from "@tiptap/pm/state";
import { writeTreeToFragment, yDocToTree } from "@/content/blocks";
import { REMOTE_SYNC } from "@/content/origins";
import { deferredCount, deferredPositions, progressiveMountKey, type ProgressiveMountOptions } from "./progressiveMount";
import { makeEditor, type TestEditor } from "./testing/harness";
import { topBlockCount } from "./topLevelBlocks";
import { parseOutline } from "./testing/outline";

let t: TestEditor | null = null;
afterEach(() => {
  t?.destroy();
  t = null;
  vi.restoreAllMocks();
});

const page = (n: number, text = (i: number) => `block ${i}`) => {
  const doc = new Y.Doc();
  writeTreeToFragment(doc.getXmlFragment("content"), parseOutline(Array.from({ length: n }, (_, i) => `p: ${text(i)}`).join("\n")).tree);
  return doc;
};
const quiet: Partial<ProgressiveMountOptions> = { initialBlocks: 50, idle: false, findable: false };
const open = (doc: Y.Doc, options: Partial<ProgressiveMountOptions> = {}) =>
  (t = makeEditor("", { doc, progressiveMount: { ...quiet, ...options } }));
const placeholders = () => [...t!.editor.view.dom.querySelectorAll<HTMLElement>(".qv-block-placeholder")];
/** The text of every top-level block as drawn: placeholders show as "…". */
const drawnTexts = () =>
  [...t!.editor.view.dom.firstElementChild!.children].map((el) => (el.classList.contains("qv-block-placeholder") ? "…" : el.textContent));
/** The top-level block that holds `text`: its position inside the paragraph. */
const posOf = (i: number) => {
  let pos = 0;
  t!.editor.state.doc.firstChild!.forEach((_c, offset, index) => {
    if (index === i) pos = 1 + offset + 2;
  });
  return pos;
};

describe("arming", () => {
  test.each([
    ["more blocks than both thresholds", 201, 200, 50, 151],
    ["at the block minimum", 200, 200, 50, 0],
    ["no more blocks than the first screenful", 60, 10, 60, 0],
    ["one block past the first screenful", 61, 10, 60, 1],
  ])("a page opened from storage with %s", (_name, n, minBlocks, initialBlocks, deferred) => {
    open(page(n), { minBlocks, initialBlocks });
    expect(deferredCount(t!.editor.state)).toBe(deferred);
    expect(placeholders()).toHaveLength(deferred);
    if (deferred > 0) expect(deferredPositions(t!.editor.state)[0]).toBe(posOf(initialBlocks) - 2);
  });

  test("a first change made locally disarms it: a long page arriving later from a peer is drawn whole", () => {
    const doc = new Y.Doc();
    open(doc, { minBlocks: 0, initialBlocks: 1 });
    t!.press("Enter");
    const remote = page(300);
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(remote), REMOTE_SYNC);
    expect(topBlockCount(t!.editor.state.doc)).toBeGreaterThan(300);
    expect(deferredCount(t!.editor.state)).toBe(0);
    expect(placeholders()).toHaveLength(0);
  });
});

describe("releasing", () => {
  test("a 201-block page shows placeholders after the first screenful; Mod-f mounts every block", () => {
    open(page(201));
    expect(drawnTexts().slice(48, 52)).toEqual(["block 48", "block 49", "…", "…"]);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "f", ctrlKey: true }));
    expect(deferredCount(t!.editor.state)).toBe(0);
    expect(placeholders()).toHaveLength(0);
    expect(drawnTexts()).toEqual(Array.from({ length: 201 }, (_, i) => `block ${i}`));
  });

  test("the engine's find reaching a placeholder's hidden text mounts every block", () => {
    open(page(300), { findable: true });
    const hidden = placeholders()[10].querySelector("[hidden=until-found]")!;
    expect(hidden.textContent).toBe("block 60");
    hidden.dispatchEvent(new Event("beforematch"));
    expect(placeholders()).toHaveLength(0);
    expect(drawnTexts()[60]).toBe("block 60");
  });

  test.each([["Mod-End"], ["Mod-ArrowDown"]])("%s in the editor mounts every block", (key) => {
    open(page(300));
    t!.press(key);
    expect(placeholders()).toHaveLength(0);
  });

  test("a selection releases from 30 blocks before its start to 30 after its end, and draws them", () => {
    open(page(400));
    const before = deferredCount(t!.editor.state);
    const view = t!.editor.view;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, posOf(200), posOf(220))));
    expect(before - deferredCount(t!.editor.state)).toBe(30 + 21 + 30);
    const drawn = drawnTexts();
    expect(drawn[169]).toBe("…");
    expect(drawn.slice(170, 251)).toEqual(Array.from({ length: 81 }, (_, i) => `block ${170 + i}`));
    expect(drawn[251]).toBe("…");
    // The decorations that redraw released blocks last until they are drawn.
    expect(progressiveMountKey.getState(view.state)!.pending.find()).toHaveLength(81);
    view.dispatch(view.state.tr.setMeta("probe", true));
    expect(progressiveMountKey.getState(view.state)!.pending.find()).toHaveLength(0);
    expect(drawnTexts()).toEqual(drawn);
  });

  test("releases never change the shared document nor add undo steps", () => {
    const doc = page(300);
    const stored = Y.encodeStateAsUpdate(doc);
    open(doc);
    const view = t!.editor.view;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, posOf(250))));
    t!.press("Mod-End");
    expect(Y.encodeStateAsUpdate(doc)).toEqual(stored);
    expect(t!.editor.can().undo()).toBe(false);
  });

  test("a peer's change inside a deferred block keeps it deferred, with its new text and height", () => {
    const doc = page(300);
    open(doc, { findable: true });
    const count = deferredCount(t!.editor.state);
    const group = doc.getXmlFragment("content").get(0) as Y.XmlElement;
    const text = ((group.get(200) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlText;
    doc.transact(() => text.insert(0, "x".repeat(200) + " "), REMOTE_SYNC);
    expect(deferredCount(t!.editor.state)).toBe(count);
    const ph = placeholders().find((el) => el.textContent!.endsWith("block 200"))!;
    expect(ph.textContent).toBe("x".repeat(200) + " block 200");
    expect(parseFloat(ph.style.height)).toBeCloseTo(29.6 + 2 * 25.6);
    t!.press("Mod-End");
    expect(drawnTexts()[200]).toBe("x".repeat(200) + " block 200");
    expect(yDocToTree(doc)).toEqual(t!.editor.state.doc.toJSON());
  });

  test("a peer deleting a deferred block leaves the rest deferred and mounting still ends", () => {
    const doc = page(300);
    open(doc);
    const group = doc.getXmlFragment("content").get(0) as Y.XmlElement;
    doc.transact(() => group.delete(100, 5), REMOTE_SYNC);
    expect(placeholders()).toHaveLength(deferredCount(t!.editor.state) - 5);
    t!.press("Mod-End");
    expect(deferredCount(t!.editor.state)).toBe(0);
    expect(placeholders()).toHaveLength(0);
  });
});

describe("idle mounting", () => {
  test("starts with 24 blocks, then sizes each batch by the time the last one took, until all are mounted", async () => {
    open(page(1000), { idle: true });
    const sizes: number[] = [];
    const view = t!.editor.view;
    const dispatch = view.dispatch.bind(view);
    vi.spyOn(view, "dispatch").mockImplementation((tr) => {
      const meta = tr.getMeta("progressiveMountRelease") as { blocks: unknown[] } | undefined;
      if (meta) sizes.push(meta.blocks.length);
      dispatch(tr);
    });
    await vi.waitFor(() => expect(deferredCount(view.state)).toBe(0), { timeout: 10000, interval: 20 });
    expect(sizes[0]).toBe(24);
    // The floor for 1000 blocks is 20 a batch; each batch is within the bounds.
    for (const s of sizes.slice(1, -1)) expect(s).toBeGreaterThanOrEqual(20);
    for (const s of sizes) expect(s).toBeLessThanOrEqual(600);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(1000 - 50);
    expect(placeholders()).toHaveLength(0);
  });

  test("pauses within 250 ms of a key press", async () => {
    open(page(1000), { idle: true });
    const count = deferredCount(t!.editor.state);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    await new Promise((r) => setTimeout(r, 150));
    expect(deferredCount(t!.editor.state)).toBe(count);
    await vi.waitFor(() => expect(deferredCount(t!.editor.state)).toBeLessThan(count), { timeout: 2000, interval: 20 });
  });

});
