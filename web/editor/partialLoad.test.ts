// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { AllSelection, TextSelection } from "@tiptap/pm/state";
import { ySyncPluginKey } from "@tiptap/y-tiptap";
import { writeTreeToFragment } from "@/content/blocks";
import { REMOTE_SYNC } from "@/content/origins";
import { focusEditorEnd } from "./BlockEditorView";
import { isLoadingInParts, partialLoadOptions, readAheadForLoad } from "./partialLoad";
import { childElements } from "./mountRuns";
import { defaultMountOptions, deferredCount, type ProgressiveMountOptions } from "./progressiveMount";
import { makeEditor, type TestEditor } from "./testing/harness";
import { parseOutline } from "./testing/outline";

let t: TestEditor | null = null;
afterEach(() => {
  t?.destroy();
  t = null;
});

const N = 900;
const FIRST = 50;
const page = (n: number) => {
  const doc = new Y.Doc();
  writeTreeToFragment(doc.getXmlFragment("content"), parseOutline(Array.from({ length: n }, (_, i) => `p: block ${i}`).join("\n")).tree);
  return doc;
};
const options: Partial<ProgressiveMountOptions> = { initialBlocks: FIRST, initialHeight: Infinity, idle: false, loadInPartsFrom: 300 };
/** The first part fills the window; the rest of the first FIRST blocks come drawn with the first batch. */
const FIRST_PART = Math.min(FIRST, Math.ceil(innerHeight / 32) + 4);
const open = (doc: Y.Doc) => (t = makeEditor("", { doc, progressiveMount: options }));
const loading = () => isLoadingInParts(t!.editor.state);
const finished = () => vi.waitFor(() => expect(loading()).toBe(false), { timeout: 10000 });

/** The text of every top-level block, as the fragment holds them. */
const storedTexts = (doc: Y.Doc) => {
  const group = doc.getXmlFragment("content").get(0) as Y.XmlElement;
  return group.toArray().map((c) => ((c as Y.XmlElement).get(0) as Y.XmlElement).toArray().map(String).join(""));
};
/** The text of every top-level block of the editor's document. */
const editorTexts = () => {
  const out: string[] = [];
  t!.editor.state.doc.firstChild!.forEach((c) => out.push(c.firstChild!.textContent));
  return out;
};
const blocks = (n: number) => Array.from({ length: n }, (_, i) => `block ${i}`);
/** Position inside the paragraph of the `i`th top-level block, at its end. */
const endOf = (i: number) => {
  let pos = 0;
  t!.editor.state.doc.firstChild!.forEach((c, offset, index) => {
    if (index === i) pos = 1 + offset + 2 + c.firstChild!.content.size;
  });
  return pos;
};
const typeAt = (pos: number, text: string) => {
  const { view } = t!.editor;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos)));
  view.dispatch(view.state.tr.insertText(text));
};

describe("loading a long page in parts", () => {
  test("opens with the first screenful, appends the rest as placeholders, and writes nothing", async () => {
    const doc = page(N);
    const writes = vi.fn();
    doc.on("update", writes);
    open(doc);
    expect(loading()).toBe(true);
    expect(FIRST_PART).toBeLessThan(FIRST);
    expect(editorTexts()).toEqual(blocks(FIRST_PART));
    // Every block after the first screenful is deferred already, those to come too.
    expect(deferredCount(t!.editor.state)).toBe(N - FIRST);
    await finished();
    expect(editorTexts()).toEqual(blocks(N));
    // The placeholders in the page's order (those set aside between a run's ends included).
    const placeholders = () => [...childElements(t!.editor.view.dom.firstElementChild!)].filter((el) => el.classList.contains("qv-block-placeholder")) as HTMLElement[];
    expect(placeholders().length).toBe(deferredCount(t!.editor.state));
    // The runs the batches extended are drawn as a regrouping of every run draws them.
    const drawnRuns = () => placeholders().map((el) => `${el.className} ${el.style.height} ${el.isConnected}`);
    const extended = drawnRuns();
    // However the batches came, only the ends of runs are in the page.
    expect(placeholders().filter((el) => el.isConnected !== el.classList.contains("qv-block-placeholder-run"))).toEqual([]);
    expect(extended.filter((r) => r.includes("run")).length).toBeGreaterThanOrEqual(2);
    const runs = (t!.editor.view as unknown as { pluginViews: { runs?: { touch(): void; flush(): void } }[] }).pluginViews.find((v) => v.runs)!.runs!;
    runs.touch();
    runs.flush();
    expect(drawnRuns()).toEqual(extended);
    expect(writes).not.toHaveBeenCalled();
    // The appended blocks are mirrored: an edit of the last one lands in its element.
    typeAt(endOf(N - 1), "!");
    expect(storedTexts(doc).slice(-2)).toEqual([`block ${N - 2}`, `block ${N - 1}!`]);
    expect(storedTexts(doc)).toHaveLength(N);
  });

  test("local edits during the load keep every unloaded block in the fragment", async () => {
    const doc = page(N);
    open(doc);
    const { view } = t!.editor;
    typeAt(endOf(0), " edited");
    // Enter in the last loaded block: the new block goes before the first unloaded one.
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, endOf(FIRST_PART - 1))));
    t!.press("Enter");
    view.dispatch(view.state.tr.insertText("typed at the end"));
    // A delete across blocks 2 to 5.
    view.dispatch(view.state.tr.delete(endOf(1), endOf(5)));
    expect(loading()).toBe(true);
    const expected = [
      "block 0 edited",
      "block 1",
      ...blocks(FIRST_PART).slice(6),
      "typed at the end",
      ...blocks(N).slice(FIRST_PART),
    ];
    expect(storedTexts(doc)).toEqual(expected);
    // A write whose window the mirror cannot confirm reconciles the loaded part alone.
    (ySyncPluginKey.getState(view.state)!.binding.mapping as Map<unknown, unknown>).delete(doc.getXmlFragment("content").get(0));
    typeAt(endOf(1), "?");
    expected[1] = "block 1?";
    expect(storedTexts(doc)).toEqual(expected);
    await finished();
    expect(editorTexts()).toEqual(expected);
    expect(storedTexts(doc)).toEqual(expected);
    // A reload finds every block stored.
    const reloaded = new Y.Doc();
    Y.applyUpdate(reloaded, Y.encodeStateAsUpdate(doc));
    expect(storedTexts(reloaded)).toEqual(expected);
  });

  test("a change from a peer during the load ends it with the whole page and the peer's blocks", async () => {
    const doc = page(N);
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    open(doc);
    const group = peer.getXmlFragment("content").get(0) as Y.XmlElement;
    const block = (text: string) => {
      const c = new Y.XmlElement("blockContainer");
      c.setAttribute("id", `peer-${text}`);
      const p = new Y.XmlElement("paragraph");
      p.insert(0, [new Y.XmlText(text)]);
      c.insert(0, [p]);
      return c;
    };
    peer.transact(() => {
      group.insert(N - 10, [block("from the peer, far down")]);
      group.insert(3, [block("from the peer, on screen")]);
    });
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer), REMOTE_SYNC);
    expect(loading()).toBe(false);
    const expected = storedTexts(peer);
    expect(expected).toHaveLength(N + 2);
    expect(editorTexts()).toEqual(expected);
    // The blocks that had not come are still drawn as placeholders.
    expect(deferredCount(t!.editor.state)).toBeGreaterThanOrEqual(N - FIRST);
    // Nothing more is appended later.
    await new Promise((r) => setTimeout(r, 50));
    expect(editorTexts()).toEqual(expected);
  });

  test.each([
    ["select-all", () => t!.press("Mod-a")],
    ["Ctrl-Shift-End", () => t!.press("Mod-Shift-End")],
    ["Mod-End", () => t!.press("Mod-End")],
    ["find", () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "f", ctrlKey: true }))],
    ["print", () => window.dispatchEvent(new Event("beforeprint"))],
    ["a press below the page (the caret to its end)", () => focusEditorEnd(t!.editor)],
  ])("%s during the load takes the whole page", (name, act) => {
    open(page(N));
    act();
    expect(loading()).toBe(false);
    expect(editorTexts()).toEqual(blocks(N));
    const { selection, doc } = t!.editor.state;
    // The caret goes to the end of the page's real last block, not of the loaded part.
    if (name === "Mod-End" || name.startsWith("a press")) expect(selection.to).toBe(endOf(N - 1));
    if (name === "find" || name === "print") expect(deferredCount(t!.editor.state)).toBe(0);
  });

  const copied = () => {
    const data = new Map<string, string>();
    const event = new Event("copy", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "clipboardData", {
      value: { clearData: () => data.clear(), setData: (k: string, v: string) => data.set(k, v), getData: (k: string) => data.get(k) ?? "" },
    });
    t!.editor.view.dom.dispatchEvent(event);
    return (data.get("text/plain") ?? "").split("\n").filter(Boolean);
  };

  test("select-all and copy during the load take the whole page", () => {
    open(page(N));
    // The text of the caret's block, then every block.
    t!.press("Mod-a");
    t!.press("Mod-a");
    expect(copied()).toEqual(blocks(N));
  });

  test("copy of a whole-page selection made without keys during the load takes the whole page", () => {
    open(page(N));
    const { view } = t!.editor;
    view.dispatch(view.state.tr.setSelection(new AllSelection(view.state.doc)));
    expect(copied()).toEqual(blocks(N));
    expect(loading()).toBe(false);
  });
});

describe("reading ahead of a long page's first load", () => {
  test("the ids read in slices spare the first load its walk of the page; a change between slices leaves nothing read", async () => {
    for (const change of [false, true]) {
      const doc = page(N);
      // A clock that runs fast, so every stride of the read takes a turn.
      let clock = 0;
      const now = vi.spyOn(performance, "now").mockImplementation(() => (clock += 10));
      let turns = 0;
      const turn = async () => {
        if (change && turns++ === 0) doc.getMap("other").set("edited", true);
        else turns++;
      };
      try {
        await readAheadForLoad(doc.getXmlFragment("content"), partialLoadOptions({ ...defaultMountOptions(), ...options }, innerHeight), turn, () => false);
      } finally {
        now.mockRestore();
      }
      expect(turns).toBe(change ? 1 : 3);
      const reads = vi.spyOn(Y.XmlElement.prototype, "getAttribute");
      open(doc);
      const idReads = reads.mock.calls.filter(([name]) => name === "id").length;
      reads.mockRestore();
      if (change) expect(idReads).toBeGreaterThanOrEqual(N - FIRST);
      else expect(idReads).toBeLessThan(FIRST);
      // Either way, every block after the first screenful is deferred.
      expect(deferredCount(t!.editor.state)).toBe(N - FIRST);
      await finished();
      expect(editorTexts()).toEqual(blocks(N));
      t!.destroy();
      t = null;
    }
  });
});
