// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { TextSelection } from "@tiptap/pm/state";
import { writeTreeToFragment, yDocToTree } from "@/content/blocks";
import { REMOTE_SYNC } from "@/content/origins";
import { childElements } from "./mountRuns";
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
// Counted first screenfuls (no height budget), so the cases read in blocks.
const quiet: Partial<ProgressiveMountOptions> = { initialBlocks: 50, initialHeight: Infinity, idle: false, findable: false };
const open = (doc: Y.Doc, options: Partial<ProgressiveMountOptions> = {}) =>
  (t = makeEditor("", { doc, progressiveMount: { ...quiet, ...options } }));
/** The elements of the top-level blocks in the page's order, those of placeholders set aside between a run's ends included. */
const blockElements = () => [...childElements(t!.editor.view.dom.firstElementChild!)] as HTMLElement[];
const placeholders = () => blockElements().filter((el) => el.classList.contains("qv-block-placeholder"));
/** The text of every top-level block as drawn: placeholders show as "…". */
const drawnTexts = () => blockElements().map((el) => (el.classList.contains("qv-block-placeholder") ? "…" : el.textContent));
/** A placeholder's own height (drawn as part of a run, its element may show another). */
const ownHeight = (el: Element) => (el as unknown as { pmViewDesc: { spec: { height: number } } }).pmViewDesc.spec.height;
const findKey = () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "f", ctrlKey: true }));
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
    findKey();
    expect(deferredCount(t!.editor.state)).toBe(0);
    expect(placeholders()).toHaveLength(0);
    expect(drawnTexts()).toEqual(Array.from({ length: 201 }, (_, i) => `block ${i}`));
  });

  test("the engine's find reaching a placeholder's hidden text draws that block and its neighbours", () => {
    open(page(300), { findable: true });
    const hidden = placeholders()[10].querySelector("[hidden=until-found]")!;
    expect(hidden.textContent).toBe("block 60");
    hidden.dispatchEvent(new Event("beforematch"));
    const drawn = drawnTexts();
    expect(drawn.slice(30, 91)).toEqual(Array.from({ length: 61 }, (_, i) => `block ${30 + i}`));
    expect(drawn[91]).toBe("…");
  });

  test.each([["Mod-End", "Mod-Home"], ["Mod-ArrowDown", "Mod-ArrowUp"]])(
    "%s puts the caret at the page's real end and draws the end; %s goes back to the start",
    (toEnd, toStart) => {
      open(page(300));
      expect(t!.press(toEnd)).toBe(true);
      const { state } = t!.editor;
      expect(state.selection.from).toBe(state.doc.content.size - 3);
      const drawn = drawnTexts();
      expect(drawn.slice(269)).toEqual(Array.from({ length: 31 }, (_, i) => `block ${269 + i}`));
      expect(drawn[268]).toBe("…");
      expect(t!.press(toStart)).toBe(true);
      expect(t!.editor.state.selection.from).toBe(3);
    },
  );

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

  test("consecutive placeholders are drawn as their first, of the run's height, and their last; split where blocks are drawn", () => {
    open(page(300));
    /** Each element that takes room: "…" and its height for a run of placeholders, else the block's text. */
    const shown = () =>
      blockElements().flatMap((el) => {
        if (el.classList.contains("qv-block-placeholder") && !el.classList.contains("qv-block-placeholder-run")) return [];
        const h = (el as HTMLElement).style.height;
        return el.classList.contains("qv-block-placeholder") ? [`… ${parseFloat(h).toFixed(1)}`] : [el.textContent];
      });
    const one = (29.6).toFixed(1);
    expect(shown().slice(48)).toEqual(["block 48", "block 49", `… ${(249 * 29.6).toFixed(1)}`, `… ${one}`]);
    // Only the elements that take room are in the page: those between a run's ends are set aside.
    const inPage = () => [...t!.editor.view.dom.firstElementChild!.children];
    expect(inPage()).toHaveLength(shown().length);
    expect(inPage().filter((el) => el.classList.contains("qv-block-placeholder"))).toHaveLength(2);
    const view = t!.editor.view;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, posOf(200))));
    expect(shown().slice(50, 53)).toEqual([`… ${(119 * 29.6).toFixed(1)}`, `… ${one}`, "block 170"]);
    expect(shown().slice(111)).toEqual(["block 229", "block 230", `… ${(68 * 29.6).toFixed(1)}`, `… ${one}`]);
    findKey();
    expect(shown()).toHaveLength(300);
    expect(placeholders()).toHaveLength(0);
  });

  test("releases never change the shared document nor add undo steps", () => {
    const doc = page(300);
    const stored = Y.encodeStateAsUpdate(doc);
    open(doc);
    const view = t!.editor.view;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, posOf(250))));
    t!.press("Mod-End");
    findKey();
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
    findKey();
    expect(drawnTexts()[200]).toBe("x".repeat(200) + " block 200");
    expect(yDocToTree(doc)).toEqual(t!.editor.state.doc.toJSON());
  });

  test("a peer deleting a deferred block leaves the rest deferred, and find still draws them all", () => {
    const doc = page(300);
    open(doc);
    const group = doc.getXmlFragment("content").get(0) as Y.XmlElement;
    doc.transact(() => group.delete(100, 5), REMOTE_SYNC);
    expect(placeholders()).toHaveLength(deferredCount(t!.editor.state) - 5);
    findKey();
    expect(deferredCount(t!.editor.state)).toBe(0);
    expect(placeholders()).toHaveLength(0);
  });
});

describe("the drawing window", () => {
  const BLOCK = 30;
  const SCREEN = 600;
  /**
   * Lays the page out in a scrolling box 600 px high: drawn blocks are 30 px
   * high, placeholders as high as their style says (those drawn as part of a
   * run take no room). Returns the box.
   */
  const layOut = () => {
    const view = t!.editor.view;
    const box = document.createElement("div");
    box.style.overflowY = "auto";
    document.body.append(box);
    box.append(view.dom.parentElement!);
    let scrollTop = 0;
    const group = () => view.dom.firstElementChild!;
    const rest = (el: Element) => el.classList.contains("qv-block-placeholder") && !el.classList.contains("qv-block-placeholder-run");
    const heightOf = (el: Element) =>
      rest(el) ? 0 : el.classList.contains("qv-block-placeholder") ? parseFloat((el as HTMLElement).style.height) : BLOCK;
    const total = () => [...group().children].reduce((sum, el) => sum + heightOf(el), 0);
    Object.defineProperty(box, "scrollTop", { get: () => scrollTop, set: (v: number) => (scrollTop = Math.max(0, v)) });
    Object.defineProperty(box, "clientHeight", { value: SCREEN });
    Object.defineProperty(box, "scrollHeight", { get: total });
    box.getBoundingClientRect = () => ({ top: 0, bottom: SCREEN, height: SCREEN, width: 800 }) as DOMRect;
    const original = HTMLElement.prototype.getBoundingClientRect;
    const rect = (top: number, height: number, width = 800) => ({ top, bottom: top + height, height, width, left: 0, right: width }) as DOMRect;
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      if (this === group()) return rect(-scrollTop, total());
      if (this.parentElement !== group()) return original.call(this);
      if (rest(this)) return rect(0, 0, 0);
      let top = -scrollTop;
      for (const el of group().children) {
        if (el === this) break;
        top += heightOf(el);
      }
      return rect(top, heightOf(this));
    });
    return box;
  };
  /** Waits until the window has drawn what is near the screen and put back what is far. */
  const settle = async () => {
    let last = "";
    for (let stable = 0; stable < 3; ) {
      await new Promise((r) => setTimeout(r, 40));
      const now = drawnTexts().join("|");
      stable = now === last && !t!.editor.view.dom.hasAttribute("data-drawing") ? stable + 1 : 0;
      last = now;
    }
  };
  const scrollTo = async (box: HTMLElement, top: number) => {
    box.scrollTop = top;
    window.dispatchEvent(new Event("scroll"));
    await settle();
  };
  const drawnIndexes = () => drawnTexts().flatMap((text, i) => (text === "…" ? [] : [i]));

  test("draws the blocks near the screen and the caret, and puts back those that went far from both", async () => {
    open(page(1000), { idle: true });
    const box = layOut();
    await scrollTo(box, 500 * 29.6);
    const drawn = drawnIndexes();
    // The caret's neighbours at the top of the page stay drawn.
    expect(drawn.slice(0, 31)).toEqual(Array.from({ length: 31 }, (_, i) => i));
    // Around the screen (blocks 500 to 520): 1.5 screens above and below are drawn, nothing beyond 4 screens stays.
    for (const i of [470, 500, 520, 545]) expect(drawn).toContain(i);
    expect(drawn.filter((i) => i > 30 && (i < 400 || i > 650))).toEqual([]);
    expect(drawn.length).toBeLessThan(260);

    // Back at the top: the middle is put back, the top drawn again.
    await scrollTo(box, 0);
    const again = drawnIndexes();
    expect(again).toContain(40);
    expect(again.filter((i) => i > 200)).toEqual([]);
  });

  test("scrolling through the whole page never changes the document nor the undo history", async () => {
    const doc = page(600);
    const stored = Y.encodeStateAsUpdate(doc);
    open(doc, { idle: true });
    const box = layOut();
    for (let top = 0; top <= 600 * BLOCK; top += 4 * SCREEN) await scrollTo(box, top);
    await scrollTo(box, 0);
    expect(Y.encodeStateAsUpdate(doc)).toEqual(stored);
    expect(yDocToTree(doc)).toEqual(t!.editor.state.doc.toJSON());
    expect(t!.editor.can().undo()).toBe(false);
  }, 60_000); // a walk through the whole page in the fake layout, slow on a loaded machine

  test("a block put back keeps its drawn height, so the page does not jump", async () => {
    open(page(1000), { idle: true });
    const box = layOut();
    await scrollTo(box, 500 * 29.6);
    // Block 40 was drawn at 30 px and is a placeholder now: of that height, not the 29.6 px estimate.
    const el = blockElements()[40];
    expect(el.classList.contains("qv-block-placeholder")).toBe(true);
    expect(ownHeight(el)).toBe(30);
  });

  test("select-all and copy take every block, drawn or not", async () => {
    open(page(400), { idle: true });
    const box = layOut();
    await scrollTo(box, 200 * 29.6);
    const view = t!.editor.view;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, posOf(5), posOf(395) + 9)));
    expect(placeholders().length).toBeGreaterThan(100);
    const data = new Map<string, string>();
    const copy = new Event("copy", { bubbles: true, cancelable: true });
    Object.defineProperty(copy, "clipboardData", {
      value: { setData: (k: string, v: string) => data.set(k, v), getData: (k: string) => data.get(k) ?? "", clearData: () => data.clear() },
    });
    view.dom.dispatchEvent(copy);
    const lines = data.get("text/plain")!.split(/\n+/);
    expect(lines).toHaveLength(391);
    expect(lines[0]).toBe("block 5");
    expect(lines[195]).toBe("block 200");
    expect(lines.at(-1)).toBe("block 395");

    t!.press("Mod-a");
    t!.press("Mod-a");
    expect(t!.editor.view.dom.classList.contains("qv-block-selecting")).toBe(true);
    // The page's first and last blocks are drawn; the middle may stay placeholders.
    const drawn = drawnTexts();
    expect(drawn[0]).toBe("block 0");
    expect(drawn[399]).toBe("block 399");
  });

  test("typing near placeholders and undoing restores the page, with the edited block drawn", async () => {
    const doc = page(600);
    open(doc, { idle: true });
    const box = layOut();
    await scrollTo(box, 300 * 29.6);
    const view = t!.editor.view;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, posOf(310) + 9)));
    t!.editor.commands.insertContent("typed");
    t!.press("Enter");
    t!.editor.commands.insertContent("more");
    await scrollTo(box, 0);
    expect(yDocToTree(doc)).toEqual(t!.editor.state.doc.toJSON());
    expect(t!.editor.state.doc.firstChild!.child(310).textContent).toBe("block 310typed");
    t!.editor.commands.undo();
    expect(t!.editor.state.doc.firstChild!.childCount).toBe(600);
    expect(t!.editor.state.doc.firstChild!.child(310).textContent).toBe("block 310");
    expect(drawnTexts()[310]).toBe("block 310");
    expect(yDocToTree(doc)).toEqual(t!.editor.state.doc.toJSON());
  });

  test("find draws every block and keeps them drawn until the user is back in the page", async () => {
    open(page(600), { idle: true });
    const box = layOut();
    findKey();
    await scrollTo(box, 300 * BLOCK);
    expect(placeholders()).toHaveLength(0);
    t!.editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true }));
    await new Promise((r) => setTimeout(r, 300));
    await settle();
    expect(placeholders().length).toBeGreaterThan(300);
  }, 60_000);
});
