// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import * as Y from "yjs";
import { ySyncPluginKey } from "@tiptap/y-tiptap";
import { REMOTE_SYNC } from "@/content/origins";
import { pageSchema, writeTreeToFragment } from "@/content/blocks";
import { BlockEditorView } from "./BlockEditorView";
import { findUnsupportedContent, findUnsupportedContentInSlices } from "./unsupported";
import { parseOutline } from "./testing/outline";
import { makeEditor } from "./testing/harness";

afterEach(cleanup);

function pageDoc(outline: string): Y.Doc {
  const doc = new Y.Doc();
  writeTreeToFragment(doc.getXmlFragment("content"), parseOutline(outline).tree);
  return doc;
}

/** Adds, as a remote change, a container whose content is an element of the given name. */
function addRemoteBlock(doc: Y.Doc, name: string, where: "group" | "inside-text" = "group"): void {
  const group = doc.getXmlFragment("content").get(0) as Y.XmlElement;
  doc.transact(() => {
    const el = new Y.XmlElement(name);
    if (where === "group") {
      const container = new Y.XmlElement("blockContainer");
      container.setAttribute("id", "x".repeat(21));
      container.insert(0, [el]);
      group.push([container]);
    } else {
      // A known node in a place the schema does not allow: a paragraph directly in a group.
      group.push([el]);
    }
  }, REMOTE_SYNC);
}

const fallback = <p>This page needs a newer Norvane</p>;

describe("content this version cannot show", () => {
  test.each([
    ["an unknown block", (d: Y.Doc) => addRemoteBlock(d, "hologram")],
    ["a block where the schema does not allow it", (d: Y.Doc) => addRemoteBlock(d, "paragraph", "inside-text")],
    [
      "unknown formatting",
      (d: Y.Doc) => {
        const text = (((d.getXmlFragment("content").get(0) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlText;
        d.transact(() => text.format(0, 1, { sparkle: {} }), REMOTE_SYNC);
      },
    ],
  ])("%s is reported by the check without writing", (_name, spoil) => {
    const doc = pageDoc("p: hello");
    spoil(doc);
    const before = Y.encodeStateVector(doc);
    expect(findUnsupportedContent(doc.getXmlFragment("content"), pageSchema())).not.toBeNull();
    expect(Y.encodeStateVector(doc)).toEqual(before);
  });

  test("opening such a page shows the fallback and leaves the document unchanged", () => {
    const doc = pageDoc("p: hello");
    addRemoteBlock(doc, "hologram");
    const before = Y.encodeStateAsUpdate(doc);
    const onUnsupported = vi.fn();
    render(<BlockEditorView doc={doc} onUnsupportedContent={onUnsupported} unsupportedFallback={fallback} />);
    expect(screen.getByText("This page needs a newer Norvane")).toBeTruthy();
    expect(screen.queryByTestId("block-editor")).toBeNull();
    expect(onUnsupported).toHaveBeenCalledOnce();
    expect(Y.encodeStateAsUpdate(doc)).toEqual(before);
  });

  test.each(["hologram", "paragraph-misplaced"])("a remote %s arriving while editing switches to the fallback and deletes nothing", (kind) => {
    const doc = pageDoc("p: hello");
    render(<BlockEditorView doc={doc} unsupportedFallback={fallback} />);
    expect(screen.getByTestId("block-editor")).toBeTruthy();
    const writes: Uint8Array[] = [];
    doc.on("update", (u: Uint8Array, origin: unknown) => origin === ySyncPluginKey && writes.push(u));
    act(() => (kind === "hologram" ? addRemoteBlock(doc, "hologram") : addRemoteBlock(doc, "paragraph", "inside-text")));
    expect(screen.getByText("This page needs a newer Norvane")).toBeTruthy();
    expect(writes).toHaveLength(0);
    const group = doc.getXmlFragment("content").get(0) as Y.XmlElement;
    expect(group.length).toBe(2);
  });
});

describe("the check without building nodes", () => {
  const firstText = (d: Y.Doc, block = 0) =>
    ((((d.getXmlFragment("content").get(0) as Y.XmlElement).get(block) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlText);
  const group = (d: Y.Doc) => d.getXmlFragment("content").get(0) as Y.XmlElement;
  const container = (inner: Y.XmlElement | Y.XmlText) => {
    const c = new Y.XmlElement("blockContainer");
    c.setAttribute("id", "y".repeat(21));
    c.insert(0, [inner]);
    return c;
  };
  test.each<[string, string, (d: Y.Doc) => void, boolean]>([
    ["two marks on one run and a link", "p: hello world", (d) => {
      firstText(d).format(0, 5, { bold: {}, italic: {} });
      firstText(d).format(6, 5, { link: { href: "https://example.org" } });
    }, false],
    ["nested blocks and a code block", "p: a\n  p: b\ncode(js): x = 1", () => {}, false],
    ["a mark the code block does not allow", "code(js): x = 1", (d) => firstText(d).format(0, 1, { bold: {} }), true],
    ["an embed in text", "p: hello", (d) => firstText(d).insertEmbed(1, { picture: 1 }), true],
    ["text straight in a group", "p: a", (d) => group(d).push([new Y.XmlText("loose")]), true],
    ["an empty nested group", "p: a", (d) => {
      const c = container(new Y.XmlElement("paragraph"));
      group(d).push([c]);
      c.push([new Y.XmlElement("blockGroup")]);
    }, true],
    ["an inline node standing as a block", "p: a", (d) => group(d).push([container(new Y.XmlElement("hardBreak"))]), true],
  ])("%s", (_name, outline, change, reported) => {
    const doc = pageDoc(outline);
    change(doc);
    expect(findUnsupportedContent(doc.getXmlFragment("content"), pageSchema()) !== null).toBe(reported);
  });
});

describe("the check of a long page in slices", () => {
  const longDoc = (blocks: number) => pageDoc(Array.from({ length: blocks }, (_, i) => `p: block ${i}`).join("\n"));
  const group = (d: Y.Doc) => d.getXmlFragment("content").get(0) as Y.XmlElement;
  const textOf = (d: Y.Doc, block: number) => ((group(d).get(block) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlText;
  /** Runs the check with a pause after every look at the clock, doing `between` at the first pause. */
  const sliced = async (doc: Y.Doc, between: () => void = () => {}, cancelled = () => false) => {
    let pauses = 0;
    const pause = async () => {
      if (pauses++ === 0) between();
    };
    const reason = await findUnsupportedContentInSlices(doc.getXmlFragment("content"), pageSchema(), pause, cancelled, 0);
    return { reason, pauses };
  };

  test.each<[string, (d: Y.Doc) => void, boolean]>([
    ["a page that fits", () => {}, false],
    ["unknown formatting far down", (d) => textOf(d, 280).format(0, 1, { sparkle: {} }), true],
    ["a block where the schema does not allow it, at the end", (d) => group(d).push([new Y.XmlElement("paragraph")]), true],
  ])("%s gives the same answer as the check in one go", async (_name, spoil, reported) => {
    const doc = longDoc(300);
    spoil(doc);
    const { reason, pauses } = await sliced(doc);
    expect(pauses).toBeGreaterThan(1);
    expect(reason).toBe(findUnsupportedContent(doc.getXmlFragment("content"), pageSchema()));
    expect(reason !== null).toBe(reported);
  });

  test("a change between two slices, in a part already checked, is found: the check starts again", async () => {
    const doc = longDoc(300);
    // A known node in a place the schema does not allow: the watch on new items would not see it.
    const { reason } = await sliced(doc, () => doc.transact(() => group(doc).insert(3, [new Y.XmlElement("paragraph")]), REMOTE_SYNC));
    expect(reason).not.toBeNull();
  });

  test("a cancelled check answers nothing", async () => {
    const doc = longDoc(300);
    textOf(doc, 280).format(0, 1, { sparkle: {} });
    expect((await sliced(doc, () => {}, () => true)).reason).toBeUndefined();
  });
});

describe("remote changes", () => {
  test("are never normalised: a remote block without an id causes no local write", () => {
    const t = makeEditor("p: a");
    const writes: Uint8Array[] = [];
    t.doc.on("update", (u: Uint8Array, origin: unknown) => origin === ySyncPluginKey && writes.push(u));
    const group = t.doc.getXmlFragment("content").get(0) as Y.XmlElement;
    t.doc.transact(() => {
      const container = new Y.XmlElement("blockContainer");
      container.insert(0, [new Y.XmlElement("paragraph")]);
      group.push([container]);
    }, REMOTE_SYNC);
    expect(t.outline()).toBe("p: |a\np");
    expect(writes).toHaveLength(0);
    t.destroy();
  });
});
