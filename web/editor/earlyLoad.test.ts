// @vitest-environment happy-dom
// A long page taken by its editor while its stored pieces are still coming in.
import { afterEach, describe, expect, test, vi } from "vitest";
import { createElement } from "react";
import { act, cleanup, render, screen } from "@testing-library/react";
import type { Editor } from "@tiptap/core";
import * as Y from "yjs";
import { TextSelection } from "@tiptap/pm/state";
import { writeTreeToFragment } from "@/content/blocks";
import { docLoading, HOLD_MS } from "@/content/doc-loading";
import { pageDocName } from "@/content/names";
import { planLoad } from "@/store/update-pieces";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore, channelBus } from "@/sync/test-fakes";
import { BlockEditorView, pageUsableEarly } from "./BlockEditorView";
import { firstScreenIn, isLoadingInParts, partialLoadOptions } from "./partialLoad";
import { defaultMountOptions, type ProgressiveMountOptions } from "./progressiveMount";
import { makeEditor, type TestEditor } from "./testing/harness";
import { parseOutline } from "./testing/outline";

const WS = "ws1";
const PAGE = pageDocName(WS, "p1");
const N = 900;
const mount: Partial<ProgressiveMountOptions> = { initialBlocks: 50, initialHeight: Infinity, idle: false, loadInPartsFrom: 300 };
const parts = partialLoadOptions({ ...defaultMountOptions(), ...mount }, innerHeight);

let t: TestEditor | null = null;
let m: DocManager | null = null;
afterEach(() => {
  cleanup();
  t?.destroy();
  t = null;
  m?.destroy();
  m = null;
});

const blocks = (n: number) => Array.from({ length: n }, (_, i) => `block ${i}`);
const page = (n: number, client = 1) => {
  const doc = new Y.Doc();
  doc.clientID = client;
  writeTreeToFragment(doc.getXmlFragment("content"), parseOutline(blocks(n).map((b) => `p: ${b}`).join("\n")).tree);
  return doc;
};
const group = (doc: Y.Doc) => doc.getXmlFragment("content").get(0) as Y.XmlElement;
const textOf = (el: Y.XmlElement) => (el.get(0) as Y.XmlElement).toArray().map(String).join("");
const storedTexts = (doc: Y.Doc) => group(doc).toArray().map((c) => textOf(c as Y.XmlElement));
const editorTexts = () => {
  const out: string[] = [];
  t!.editor.state.doc.firstChild!.forEach((c) => out.push(c.firstChild!.textContent));
  return out;
};
const endOf = (i: number) => {
  let pos = 0;
  t!.editor.state.doc.firstChild!.forEach((c, offset, index) => {
    if (index === i) pos = 1 + offset + 2 + c.firstChild!.content.size;
  });
  return pos;
};

/**
 * A store holding `stored` (snapshot first), handing it out as a plan of
 * small pieces: all at once, or the first `rest.head` ahead of the others,
 * which come `rest.ms` later (or are gone by then).
 */
function storeWith(stored: Uint8Array[], size = 120, rest: { head: number; ms: number; gone?: boolean } | null = null) {
  type Plan = ReturnType<typeof planLoad>;
  const store = new MemoryStore() as MemoryStore & {
    loadDocPlan: (name: string, root: string) => Promise<Plan | null>;
    loadDocRest: (name: string, id: number) => Promise<Uint8Array[] | null>;
  };
  store.docs.set(PAGE, stored);
  let later: Uint8Array[] = [];
  store.loadDocPlan = async (name, root) => {
    const list = store.docs.get(name);
    const plan = list?.length ? planLoad(list, { size, fromBytes: 0, root }) : null;
    if (!plan || !rest) return plan;
    later = plan.parts.slice(rest.head);
    return { ...plan, parts: plan.parts.slice(0, rest.head), rest: { id: 1, pieces: later.length } };
  };
  store.loadDocRest = (_name, id) => new Promise((resolve) => setTimeout(() => resolve(rest?.gone || id !== 1 ? null : later), rest?.ms ?? 0));
  return store;
}

/** Opens the page early, as the page body does; tells whether the editor got it before the load ended. */
async function openEarly(store: MemoryStore) {
  m = new DocManager({ store, workspaceId: WS, followLifecycle: false, journal: null, openChannel: () => null, loadSliceMs: 0 });
  const handle = await m.openEarly(PAGE, "content", (doc, arriving) => firstScreenIn(doc.getXmlFragment("content"), arriving, parts));
  const early = docLoading(handle.doc) !== null;
  t = makeEditor("", { doc: handle.doc, progressiveMount: mount });
  return { handle, early };
}

const loaded = () =>
  vi.waitFor(
    () => {
      expect(docLoading(t!.doc)).toBeNull();
      expect(isLoadingInParts(t!.editor.state)).toBe(false);
    },
    { timeout: 15000 },
  );

describe("a long page taken while its pieces come in", () => {
  test.each([
    ["all pieces in one reply", null],
    ["the first pieces ahead of the rest", { head: 5, ms: 30 }],
    ["the rest gone by the time it is asked for (the whole page completes it)", { head: 5, ms: 30, gone: true }],
  ])("the editor starts on the first pieces and ends with the same page as a whole load: %s", async (_, rest) => {
    const source = page(N);
    const { handle, early } = await openEarly(storeWith([Y.encodeStateAsUpdate(source)], 120, rest));
    expect(early).toBe(true);
    expect(group(handle.doc).length).toBeLessThan(N);
    expect(t!.editor.view.dom.getAttribute("aria-busy")).toBe("true");
    expect(editorTexts()).toEqual(blocks(N).slice(0, editorTexts().length));
    await loaded();
    expect(editorTexts()).toEqual(blocks(N));
    expect(handle.doc.getXmlFragment("content").toJSON()).toEqual(source.getXmlFragment("content").toJSON());
    expect(t!.editor.view.dom.hasAttribute("aria-busy")).toBe(false);
  });

  test.each([
    ["in one reply", null],
    ["asked for after the first pieces", { head: 5, ms: 30 }],
  ])("edits made while the rest comes in land where they were made and are stored: the rest %s", async (_, rest) => {
    const source = page(N);
    const store = storeWith([Y.encodeStateAsUpdate(source)], 120, rest);
    const { handle, early } = await openEarly(store);
    expect(early).toBe(true);
    const { view } = t!.editor;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, endOf(2))));
    view.dispatch(view.state.tr.insertText(" edited"));
    t!.press("Enter");
    view.dispatch(view.state.tr.insertText("typed"));
    const last = editorTexts().length - 1;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, endOf(last))));
    view.dispatch(view.state.tr.insertText("!"));
    expect(docLoading(handle.doc)).not.toBeNull();
    await loaded();
    const expected = blocks(N);
    expected[2] += " edited";
    expected[last - 1] += "!";
    expected.splice(3, 0, "typed");
    expect(editorTexts()).toEqual(expected);
    expect(storedTexts(handle.doc)).toEqual(expected);
    await m!.flush();
    // What was stored (the page and the edits) loads back as the same page.
    const reloaded = new Y.Doc();
    for (const u of store.docs.get(PAGE)!) Y.applyUpdate(reloaded, u);
    expect(storedTexts(reloaded)).toEqual(expected);
  });

  test("pieces to come wait from the hand-out while a view holds them, until it lets go or the hold runs out", async () => {
    // "none": the view that took the page never holds it; the hold made at the hand-out runs out.
    for (const view of ["lets go", "holds on", "none"] as const) {
      const { handle, early } = await openEarly(storeWith([Y.encodeStateAsUpdate(page(N))]));
      expect(early).toBe(true);
      const held = group(handle.doc).length;
      // A render later, as the page's view takes its hold.
      await new Promise((r) => setTimeout(r, 20));
      expect(group(handle.doc).length).toBe(held);
      const release = view === "none" ? () => {} : docLoading(handle.doc)!.hold();
      await new Promise((r) => setTimeout(r, view === "lets go" ? 50 : HOLD_MS / 2));
      expect(group(handle.doc).length).toBe(held);
      if (view === "lets go") release();
      await loaded();
      expect(editorTexts()).toEqual(blocks(N));
      t!.destroy();
      t = null;
      m!.destroy();
      m = null;
    }
  });

  test("everything is in before select-all", async () => {
    const { handle, early } = await openEarly(storeWith([Y.encodeStateAsUpdate(page(N))]));
    expect(early).toBe(true);
    t!.press("Mod-a");
    expect(docLoading(handle.doc)).toBeNull();
    expect(editorTexts()).toEqual(blocks(N));
  });

  // Pages whose later pieces change what the first screenful shows wait for the whole load.
  const touching: [string, (doc: Y.Doc) => void][] = [
    ["an edit of the third block's text", (doc) => (((group(doc).get(2) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlText).insert(7, " changed")],
    ["a block put at the top", (doc) => group(doc).insert(0, [group(doc).get(5).clone() as Y.XmlElement])],
    ["a block put after the fourth", (doc) => group(doc).insert(4, [group(doc).get(5).clone() as Y.XmlElement])],
    ["the second block deleted", (doc) => group(doc).delete(1, 1)],
    ["an attribute of the first block changed", (doc) => (group(doc).get(0) as Y.XmlElement).setAttribute("backgroundColor", "red")],
  ];
  test.each(touching)("%s, stored later, keeps the page from being used early", async (_, change) => {
    const source = page(N);
    const before = Y.encodeStateVector(source);
    const snapshot = Y.encodeStateAsUpdate(source);
    change(source);
    // As one snapshot, and as the page followed by a stored update that makes the change.
    for (const list of [[Y.encodeStateAsUpdate(source)], [snapshot, Y.encodeStateAsUpdate(source, before)]]) {
      const stored = list;
      const { handle, early } = await openEarly(storeWith(list));
      if (stored.length === 1 && _ === "the second block deleted") {
        // The deletion goes with the deleted block's own piece: nothing to come changes the first screen.
        expect(early).toBe(true);
      } else expect(early).toBe(false);
      await loaded();
      expect(handle.doc.getXmlFragment("content").toJSON()).toEqual(source.getXmlFragment("content").toJSON());
      expect(editorTexts()).toEqual(storedTexts(source));
      t!.destroy();
      t = null;
      m!.destroy();
      m = null;
    }
  });

  test("every other open, the open listeners and the relay wait for the whole load; a gate keeps the page whole", async () => {
    const store = storeWith([Y.encodeStateAsUpdate(page(N))]);
    const bus = channelBus();
    const other = bus.open("tarnlewicks:ws:" + WS);
    const relayed: unknown[] = [];
    other.onmessage = (e) => relayed.push(e.data);
    m = new DocManager({ store, workspaceId: WS, followLifecycle: false, journal: null, openChannel: bus.open, loadSliceMs: 0 });
    const opened: string[] = [];
    m.onOpen((name) => opened.push(name));
    const early = m.openEarly(PAGE, "content", (doc, arriving) => firstScreenIn(doc.getXmlFragment("content"), arriving, parts));
    const whole = m.open(PAGE);
    const handle = await early;
    expect(docLoading(handle.doc)).not.toBeNull();
    let wholeIn = false;
    void whole.then(() => (wholeIn = true));
    // An edit before the end is stored, and relayed only once the page is whole.
    handle.doc.transact(() => ((group(handle.doc).get(0) as Y.XmlElement).get(0) as Y.XmlElement).insert(0, [new Y.XmlText("x")]), "local");
    expect(opened).toEqual([]);
    expect(relayed).toEqual([]);
    expect(wholeIn).toBe(false);
    const h2 = await whole;
    expect(h2.doc).toBe(handle.doc);
    expect(docLoading(handle.doc)).toBeNull();
    expect(storedTexts(handle.doc)).toHaveLength(N);
    expect(opened).toEqual([PAGE]);
    expect(relayed.map((r) => (r as { t: string }).t)).toEqual(["update", "sync"]);
    m.destroy();

    // With a gate (sealed pages of a synced workspace), the page comes whole.
    m = new DocManager({ store, workspaceId: WS, followLifecycle: false, journal: null, openChannel: () => null, loadSliceMs: 0 });
    m.gateOpen(() => undefined);
    const gated = await m.openEarly(PAGE, "content", () => true);
    expect(docLoading(gated.doc)).toBeNull();
    expect(storedTexts(gated.doc)).toHaveLength(N);
  });

  test("the page view starts on pieces that end inside a block, and checks what comes as it comes", async () => {
    const n = 1200;
    const source = page(n);
    for (const size of [118, 119, 120, 121, 122]) {
      const store = storeWith([Y.encodeStateAsUpdate(source)], size);
      m = new DocManager({ store, workspaceId: WS, followLifecycle: false, journal: null, openChannel: () => null, loadSliceMs: 0 });
      const handle = await m.openEarly(PAGE, "content", pageUsableEarly());
      expect(docLoading(handle.doc)).not.toBeNull();
      render(createElement(BlockEditorView, { doc: handle.doc, progressiveMount: true, unsupportedFallback: createElement("p", null, "needs a newer version") }));
      await vi.waitFor(
        () => {
          const editor = (document.querySelector(".ProseMirror") as unknown as { editor?: Editor } | null)?.editor;
          expect(screen.queryByText("needs a newer version")).toBeNull();
          expect(editor?.state.doc.firstChild?.childCount).toBe(n);
          expect(docLoading(handle.doc)).toBeNull();
        },
        { timeout: 15000 },
      );
      await act(async () => cleanup());
      m.destroy();
      m = null;
    }
  });
});
