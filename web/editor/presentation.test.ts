// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { blockIndex } from "./blockIndex";
import { getBlockSelection, resolveBlockSelection } from "./blockSelection";
import { collapsedIds, toggleCollapsed, COLLAPSED_KEY_PREFIX } from "./collapse";
import { computeListNumbers } from "./listNumbers";
import { initialBlocksFor, nextBatchSize, estimateHeight, timeCutBatchSize } from "./mountEstimate";
import { childElements } from "./mountRuns";
import { deferredPositions, planDeferral } from "./progressiveMount";
import { blockContainer, docFromBlocks, paragraph } from "@/content/blocks/builders";
import { dedent, makeEditor, type TestEditor } from "./testing/harness";
import { parseOutline } from "./testing/outline";
import { pageSchema } from "@/content/blocks";
import * as Y from "yjs";
import { writeTreeToFragment } from "@/content/blocks";

let t: TestEditor | null = null;
afterEach(() => {
  t?.destroy();
  t = null;
});
beforeEach(() => localStorage.clear());

const open = (outline: string, extra: Parameters<typeof makeEditor>[1] = {}) => (t = makeEditor(dedent(outline), extra));
const selectedTexts = () => {
  const r = resolveBlockSelection(t!.editor.state.doc, getBlockSelection(t!.editor.state));
  return r?.roots.map((e) => e.node.firstChild!.textContent) ?? [];
};

describe("block selection keys", () => {
  test("Escape selects the caret's block; Shift-ArrowDown extends past the head's subtree; Escape clears", () => {
    open("p: a|\np: b\n  p: b1\np: c");
    t!.press("Escape");
    expect(selectedTexts()).toEqual(["a"]);
    t!.press("Shift-ArrowDown");
    expect(selectedTexts()).toEqual(["a", "b"]);
    t!.press("Shift-ArrowDown");
    expect(selectedTexts()).toEqual(["a", "b", "c"]);
    expect(t!.editor.view.dom.classList.contains("qv-block-selecting")).toBe(true);
    t!.press("Escape");
    expect(getBlockSelection(t!.editor.state)).toBeNull();
  });

  test("printable keys are swallowed; Backspace deletes the selected blocks", () => {
    open("p: a|\np: b\np: c");
    t!.press("Escape");
    t!.press("Shift-ArrowDown");
    expect(t!.press("x")).toBe(true);
    t!.press("Backspace");
    expect(t!.outline()).toBe("p: |c");
  });

  test("deleting every block leaves one empty paragraph", () => {
    open("p: a|\np: b");
    t!.press("Mod-a");
    t!.press("Mod-a");
    expect(selectedTexts()).toEqual(["a", "b"]);
    t!.press("Delete");
    expect(t!.outline()).toBe("p: |");
  });

  test("Mod-d duplicates with fresh ids and selects the copy; Tab indents the selection", () => {
    open("p: a\np: b|");
    t!.press("Mod-d");
    expect(t!.outline().replace("|", "")).toBe("p: a\np: b\np: b");
    const ids = blockIndex(t!.editor.state.doc).entries.map((e) => e.id);
    expect(new Set(ids).size).toBe(3);
    expect(getBlockSelection(t!.editor.state)?.anchor).toBe(ids[2]);
    t!.press("Tab");
    expect(t!.outline().replace("|", "")).toBe("p: a\np: b\n  p: b");
    expect(selectedTexts()).toEqual(["b"]);
  });

  test("Mod-Shift-ArrowUp moves the caret's block and keeps the caret offset", () => {
    open("p: a\np: bc|d");
    t!.press("Mod-Shift-ArrowUp");
    expect(t!.outline()).toBe("p: bc|d\np: a");
  });

  test("Enter leaves the selection with the caret at the end of the first block", () => {
    open("p: ab|\np: c");
    t!.press("Escape");
    t!.press("Enter");
    expect(getBlockSelection(t!.editor.state)).toBeNull();
    expect(t!.outline()).toBe("p: ab|\np: c");
  });

  test("Mod-a selects the block's text first", () => {
    open("p: a|b\np: c");
    t!.press("Mod-a");
    const { from, to } = t!.editor.state.selection;
    expect(t!.editor.state.doc.textBetween(from, to)).toBe("ab");
    expect(getBlockSelection(t!.editor.state)).toBeNull();
  });
});

describe("formatting keys", () => {
  test.each([
    ["Mod-b", "bold"],
    ["Mod-i", "italic"],
    ["Mod-u", "underline"],
    ["Mod-e", "code"],
    ["Mod-Shift-s", "strike"],
    ["Mod-Shift-h", "highlight"],
  ])("%s toggles %s on the selection", (key, mark) => {
    open("p: |ab");
    t!.editor.commands.setTextSelection({ from: 3, to: 5 });
    t!.press(key);
    const marks = t!.editor.state.doc.nodeAt(3)!.marks.map((m) => m.type.name);
    expect(marks).toEqual([mark]);
  });
});

describe("list numbering", () => {
  const numbers = (outline: string, collapsed: string[] = []) => {
    const doc = pageSchema().nodeFromJSON(parseOutline(dedent(outline)).tree);
    const ids = new Set<string>();
    doc.descendants((n) => {
      if (n.type.name === "blockContainer" && collapsed.includes(n.firstChild!.textContent)) ids.add(n.attrs.id as string);
      return true;
    });
    return computeListNumbers(doc, ids).map((n) => `${doc.nodeAt(n.pos)!.textContent}=${n.num}`);
  };

  test("counts siblings, restarts at start, resets on other blocks, nests on its own", () => {
    expect(numbers("ol: a\nol: b\n  ol: b1\n  ol: b2\nol(7): c\nol: d\np: x\nol: e")).toEqual([
      "a=1", "b=2", "b1=1", "b2=2", "c=7", "d=8", "e=1",
    ]);
  });

  test("hidden items are skipped", () => {
    expect(numbers("h2: H\nol: a\nol: b\nh2: K\nol: c", ["H"])).toEqual(["c=1"]);
  });

  test("items carry their number and digit count", () => {
    open(Array.from({ length: 10 }, (_, i) => `ol: ${i}`).join("\n"));
    const items = t!.editor.view.dom.querySelectorAll("[data-num]");
    expect(items[9].getAttribute("data-num")).toBe("10");
    expect(items[9].getAttribute("data-num-digits")).toBe("2");
  });
});

describe("collapse", () => {
  test("a level-2 heading hides up to the next heading of level 2 or higher, is remembered and restored", () => {
    open("h2: A|\np: x\nh3: sub\n  p: deep\nh1: B", { pageKey: "page1" });
    const id = blockIndex(t!.editor.state.doc).entries[0].id!;
    toggleCollapsed(t!.editor.view, id);
    const entry = blockIndex(t!.editor.state.doc, collapsedIds(t!.editor.state)).entries[0];
    expect(entry.hiddenCount).toBe(3);
    const dom = t!.editor.view.dom;
    expect(dom.querySelector("[data-hidden-label]")?.getAttribute("data-hidden-label")).toBe("3 blocks hidden");
    expect(dom.querySelectorAll(".qv-hidden")).toHaveLength(3);
    const button = dom.querySelector("[data-testid=collapse-toggle]")!;
    expect(button.getAttribute("aria-label")).toBe("Expand, 3 blocks hidden");
    expect(JSON.parse(localStorage.getItem(COLLAPSED_KEY_PREFIX + "page1")!)).toEqual([id]);

    const { doc } = t!;
    t!.destroy();
    t = makeEditor("", { doc, pageKey: "page1" });
    expect(collapsedIds(t.editor.state).has(id)).toBe(true);
    toggleCollapsed(t.editor.view, id);
    expect(localStorage.getItem(COLLAPSED_KEY_PREFIX + "page1")).toBeNull();
  });

  test("a caret hidden by a collapse moves to the end of the collapsed block", () => {
    open("p: parent\n  p: ch|ild");
    const id = blockIndex(t!.editor.state.doc).entries[0].id!;
    toggleCollapsed(t!.editor.view, id);
    expect(t!.outline()).toBe("p: parent|\n  p: child");
  });

  test("unreadable stored state gives an empty set", () => {
    localStorage.setItem(COLLAPSED_KEY_PREFIX + "p", "{not json");
    open("p: a", { pageKey: "p" });
    expect(collapsedIds(t!.editor.state).size).toBe(0);
  });
});

describe("block decorations after structure edits", () => {
  // What list numbers, collapse toggles and placeholders draw, block by block.
  const drawn = (dom: HTMLElement) =>
    [...dom.querySelectorAll("[data-node-type=blockContainer]")].map((el) => {
      const content = el.querySelector(":scope > [data-content-type]")!;
      return [
        content.getAttribute("data-content-type"),
        content.textContent,
        el.getAttribute("data-collapsible"),
        el.querySelector(":scope > [data-testid=collapse-toggle], :scope > * > [data-testid=collapse-toggle]") !== null,
        content.getAttribute("data-num"),
        // The caret's own hint depends on where the caret is, not on the blocks.
        content.classList.contains("qv-ph") && !content.classList.contains("qv-ph-focus") ? content.getAttribute("style") : null,
      ].join("|");
    });
  const fresh = () => {
    const copy = new Y.Doc();
    Y.applyUpdate(copy, Y.encodeStateAsUpdate(t!.doc));
    const other = makeEditor("", { doc: copy });
    try {
      return drawn(other.editor.view.dom);
    } finally {
      other.destroy();
    }
  };

  test("match what a freshly opened page draws", () => {
    open("h1: Title\nol: one\nol: two|\nol: three\np: text\nh2: Sub\n  p: child\nul: item\nol: again");
    const keys = ["Enter", "Enter", "Tab", "Shift-Tab", "Backspace", "Backspace", "ArrowDown", "Enter", "Tab", "ArrowDown", "ArrowDown", "Backspace", "Enter"];
    for (const key of keys) {
      t!.press(key);
      expect(drawn(t!.editor.view.dom), `after ${key}`).toEqual(fresh());
    }
    // Typing into the new empty block and turning it into a heading.
    t!.editor.commands.insertContent("x");
    t!.editor.commands.setNode("heading", { level: 2 });
    expect(drawn(t!.editor.view.dom)).toEqual(fresh());
  });
});

describe("placeholders", () => {
  test("empty blocks show their type's text; the caret's empty paragraph the command hint", () => {
    open("h2: \nquote: \np: x\np: |");
    const phs = [...t!.editor.view.dom.querySelectorAll(".qv-ph")].map((el) => el.getAttribute("style")!.replace(/;$/, ""));
    expect(phs).toEqual(['--qv-ph: "Heading 2"', '--qv-ph: "Quote"', `--qv-ph: "Type '/' for commands"`]);
  });

  test("a page of one empty paragraph shows the host's text only, and nothing when read-only", () => {
    open("p: |", { placeholder: "What's on your mind today?" });
    const ph = t!.editor.view.dom.querySelectorAll(".qv-ph");
    expect(ph).toHaveLength(1);
    expect(ph[0].getAttribute("style")!.replace(/;$/, "")).toBe(`--qv-ph: "What's on your mind today?"`);
    t!.editor.setEditable(false);
    expect(t!.editor.view.dom.querySelectorAll(".qv-ph")).toHaveLength(0);
  });
});

describe("active block", () => {
  const marked = (cls: string) =>
    [...t!.editor.view.dom.querySelectorAll(`.${cls}`)].map((el) => el.querySelector("[data-content-type]")!.textContent);
  // Ends are [text block, offset] over the text blocks a, b, b1, c in order; null is the page's start.
  type End = [number, number] | null;
  test.each<[string, End, End, string[], string[]]>([
    ["a caret marks its top-level block", [1, 1], [1, 1], [], ["b"]],
    ["a caret in a nested block marks its top-level block", [2, 0], [2, 0], [], ["b"]],
    ["a selection marks every top-level block it touches", [0, 1], [3, 0], ["a", "b", "c"], []],
    ["a selection from the page's start", null, [1, 1], ["a", "b"], []],
  ])("%s", (_name, from, to, active, caret) => {
    open("p: a\np: b\n  p: b1\np: c|");
    const starts: number[] = [];
    t!.editor.state.doc.descendants((n, pos) => {
      if (n.isTextblock) starts.push(pos + 1);
    });
    const at = (end: End) => (end === null ? 0 : starts[end[0]] + end[1]);
    t!.editor.commands.setTextSelection({ from: at(from), to: at(to) });
    expect(marked("qv-active-block")).toEqual(active);
    expect(marked("qv-caret-block")).toEqual(caret);
  });
});

describe("progressive mounting", () => {
  const longPage = (n: number) => {
    const doc = new Y.Doc();
    writeTreeToFragment(doc.getXmlFragment("content"), parseOutline(Array.from({ length: n }, (_, i) => `p: ${i}`).join("\n")).tree);
    return doc;
  };

  test("a page of 201 blocks opened from storage defers all but the first screenful; Mod-f mounts everything", () => {
    t = makeEditor("", { doc: longPage(201), progressiveMount: { initialBlocks: 50, idle: false, findable: false } });
    // The caret at the start keeps its 30 neighbours mounted.
    expect(deferredPositions(t.editor.state)).toHaveLength(151);
    const placeholders = () => [...childElements(t!.editor.view.dom.firstElementChild!)].filter((el) => el.classList.contains("qv-block-placeholder"));
    expect(placeholders()).toHaveLength(151);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "f", ctrlKey: true }));
    expect(deferredPositions(t.editor.state)).toHaveLength(0);
    expect(placeholders()).toHaveLength(0);
    expect(t.editor.view.dom.querySelectorAll(".qv-block-placeholder")).toHaveLength(0);
  });

  test.each([
    ["200 blocks, at the minimum", 200, 0],
    ["a page created locally", -1, 0],
  ])("nothing is deferred for %s", (_name, n, deferred) => {
    t = n > 0
      ? makeEditor("", { doc: longPage(n), progressiveMount: { initialBlocks: 50, idle: false } })
      : makeEditor("", { progressiveMount: { initialBlocks: 1, minBlocks: 0, idle: false } });
    if (n < 0) for (let i = 0; i < 5; i++) t.press("Enter");
    expect(deferredPositions(t.editor.state)).toHaveLength(deferred);
  });

  test("blocks near the caret are released", () => {
    t = makeEditor("", { doc: longPage(400), progressiveMount: { initialBlocks: 50, idle: false, findable: false } });
    const before = deferredPositions(t.editor.state).length;
    const target = blockIndex(t.editor.state.doc).topLevel[300];
    t.editor.commands.setTextSelection(target.pos + 2);
    const after = deferredPositions(t.editor.state);
    expect(before - after.length).toBe(61);
  });

  // The placeholders, each estimated at 106.4 px (four lines of text), are
  // drawn as one run from the top of the window (drawn blocks take no room); the window is happy-dom's
  // 768 px, so the band of 1.5 heights around it ends at 1920 px.
  test.each([
    ["an overflow container that grows with its content scrolls nothing: the window bounds the band", false, 19],
    ["a container that scrolls bounds the band by its own box (100 to 500 px)", true, 11],
  ])("on scroll, only placeholders near the screen are released: %s", async (_name, scrolls, released) => {
    const doc = new Y.Doc();
    const lines = Array.from({ length: 400 }, (_, i) => `p: ${i} ${"x".repeat(300)}`);
    writeTreeToFragment(doc.getXmlFragment("content"), parseOutline(lines.join("\n")).tree);
    t = makeEditor("", { doc, progressiveMount: { initialBlocks: 50, idle: false, findable: false } });
    const wrapper = document.createElement("div");
    wrapper.style.overflowY = "auto";
    document.body.append(wrapper);
    wrapper.append(t.editor.view.dom.parentElement!);
    Object.defineProperty(wrapper, "scrollHeight", { value: 40000 });
    Object.defineProperty(wrapper, "clientHeight", { value: scrolls ? 400 : 40000 });
    const box = scrolls ? { top: 100, bottom: 500 } : { top: 0, bottom: 40000 };
    wrapper.getBoundingClientRect = () => ({ ...box, height: box.bottom - box.top }) as DOMRect;
    const original = HTMLElement.prototype.getBoundingClientRect;
    HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
      if (!this.classList.contains("qv-block-placeholder")) return original.call(this);
      const height = this.classList.contains("qv-block-placeholder-run") ? parseFloat(this.style.height) : 0;
      const before = [...this.parentElement!.children].slice(0, [...this.parentElement!.children].indexOf(this));
      const top = before.reduce((sum, el) => sum + (el.classList.contains("qv-block-placeholder-run") ? parseFloat((el as HTMLElement).style.height) : 0), 0);
      return { top, bottom: top + height, height, width: height ? 800 : 0, left: 0, right: height ? 800 : 0 } as DOMRect;
    };
    try {
      const before = deferredPositions(t.editor.state).length;
      window.dispatchEvent(new Event("scroll"));
      await new Promise((r) => requestAnimationFrame(() => r(null)));
      expect(before - deferredPositions(t.editor.state).length).toBe(released);
    } finally {
      HTMLElement.prototype.getBoundingClientRect = original;
      wrapper.remove();
    }
  });

  test.each([
    [24, 4, 200, 24],
    [24, 1, 200, 96],
    [24, 1000, 200, 8],
    [24, 1000, 1000, 20],
    [24, 1000, 20000, 400],
    [500, 1, 200, 600],
  ])("batch of %i taking %i ms on a page of %i blocks is followed by %i", (prev, ms, count, next) => {
    expect(nextBatchSize(prev, ms, count)).toBe(next);
  });

  // Cut by time: the count rule's floor (400 on 20,000 blocks) gives way to what fits in 30 ms, never below 8.
  test.each([
    ["a fast batch keeps the count rule", 24, 2, 200, 48],
    ["a slow batch on a very long page shrinks below the floor", 400, 120, 20000, 100],
    ["a batch slower than the budget alone drops to 8", 8, 200, 20000, 8],
  ])("%s", (_name, count, ms, blocks, next) => {
    expect(timeCutBatchSize(count, count, ms, blocks)).toBe(next);
  });

  test("first screenful and height estimates", () => {
    expect(initialBlocksFor(undefined)).toBe(Math.ceil(900 / 22) + 24);
    expect(initialBlocksFor(440)).toBe(44);
    const doc = pageSchema().nodeFromJSON(parseOutline("h1: T\n  p: a\ncode: a\\nb\\nc\np: " + "x".repeat(200)).tree);
    const [h, code, p] = blockIndex(doc).topLevel.map((e) => estimateHeight(e.node));
    expect(h).toBeCloseTo(82 + 29.6);
    expect(code).toBeCloseTo(90.8);
    expect(p).toBeCloseTo(29.6 + 2 * 25.6);
  });

  // A page of tall blocks draws about the same area at first as one of short
  // paragraphs, not the same count (a screen of pictures is a few blocks).
  test.each([
    ["one-line paragraphs stop at the count", () => paragraph([{ type: "text", text: "x" }]), 3200, 61],
    ["three-line paragraphs stop at the height", () => paragraph([{ type: "text", text: "x".repeat(200) }]), 3200, 40],
    ["three-line paragraphs without a height budget", () => paragraph([{ type: "text", text: "x".repeat(200) }]), Infinity, 61],
    ["pictures stop at the height", () => ({ type: "image", attrs: { src: "blob:aa", alt: "", caption: "", width: null } }), 3200, 16],
    ["code blocks stop at the height", () => ({ type: "codeBlock", attrs: { language: "js" }, content: [{ type: "text", text: "a\nb\nc" }] }), 3200, 36],
  ])("first batch of a long page: %s", (_name, block, initialHeight, drawn) => {
    const blocks = Array.from({ length: 300 }, (_, i) => blockContainer(block(), [], { id: `b${i}` }));
    const doc = pageSchema().nodeFromJSON(docFromBlocks(blocks));
    const deferred = planDeferral(doc, { minBlocks: 200, initialBlocks: 61, initialHeight });
    expect(deferred).toHaveLength(300 - drawn);
    expect(deferred[0]).toBe(blockIndex(doc).topLevel[drawn].pos);
  });
});

describe("turning blocks into another type or colour", () => {
  test("type conversion skips blocks of that type, keeps alignment and flattens text for code", async () => {
    const { setBlocksType, setBlocksColor } = await import("./blockTransform");
    open("h2: a|\np: b\\nc\ncallout: d");
    const positions = blockIndex(t!.editor.state.doc).entries.map((e) => e.pos);
    const view = t!.editor.view;
    view.dispatch(setBlocksType(view.state.tr, positions.slice(0, 2), { type: "heading", attrs: { level: 2 } }));
    expect(t!.outline().replace("|", "")).toBe("h2: a\nh2: b\\nc\ncallout: d");
    view.dispatch(setBlocksType(view.state.tr, positions.slice(1, 2), { type: "codeBlock" }));
    expect(t!.outline().replace("|", "")).toBe("h2: a\ncode: b\\nc\ncallout: d");
    view.dispatch(setBlocksColor(view.state.tr, positions, "background", "red"));
    const entries = blockIndex(view.state.doc).entries;
    expect(entries.map((e) => e.node.attrs.backgroundColor)).toEqual(["red", "red", null]);
    expect(entries[2].node.firstChild!.attrs.color).toBe("red");
    view.dispatch(setBlocksColor(view.state.tr, positions, "background", "default"));
    const cleared = blockIndex(view.state.doc).entries;
    expect(cleared.map((e) => e.node.attrs.backgroundColor)).toEqual([null, null, null]);
    expect(cleared[2].node.firstChild!.attrs.color).toBe("blue");
  });
});
