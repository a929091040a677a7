// @vitest-environment happy-dom
import { ySyncPluginKey } from "@tiptap/y-tiptap";
import { describe, expect, test } from "vitest";
import * as Y from "yjs";
import { MIGRATION_PREFIX } from "./migrationCleanup";
import { editorsDestroyedAfterEach } from "./testing/harness";

const editor = editorsDestroyedAfterEach();

const listeners = (doc: Y.Doc, name: string) => (doc as unknown as { _observers: Map<string, Set<unknown>> })._observers.get(name)?.size ?? 0;

/** A document like a canvas page: many top-level fragments beside the one the editors show. */
function crowdedDoc(): Y.Doc {
  const doc = new Y.Doc();
  for (let i = 0; i < 500; i++) doc.getXmlFragment(`note:${i}`);
  return doc;
}

describe("editors on a document with many top-level types", () => {
  test("a change elsewhere in the document walks none of its top-level types, however many editors are open", () => {
    const doc = crowdedDoc();
    for (let i = 0; i < 5; i++) editor("p: text", { doc, editable: false });
    let walks = 0;
    const forEach = doc.share.forEach.bind(doc.share);
    doc.share.forEach = (...args) => {
      walks++;
      return forEach(...args);
    };
    const surface = doc.getMap("surface");
    for (let i = 0; i < 20; i++) surface.set("x", i);
    expect(walks).toBe(0);
  });

  test("a migration map changed by a transaction is still cleared after it, outside the undo history", () => {
    const doc = crowdedDoc();
    const t = editor("p: text", { doc });
    const store = doc.getMap(MIGRATION_PREFIX + "abc");
    doc.transact(() => store.set("k", 1), ySyncPluginKey);
    expect(store.size).toBe(0);
    expect(t.editor.can().undo()).toBe(false);
  });

  test("closing the editors leaves no clean-up behind", () => {
    const doc = crowdedDoc();
    const before = listeners(doc, "afterTransaction");
    const a = editor("p: text", { doc });
    const b = editor("p: text", { doc, editable: false });
    expect(listeners(doc, "afterTransaction")).toBeGreaterThan(before);
    a.destroy();
    b.destroy();
    expect(listeners(doc, "afterTransaction")).toBe(before);
  });
});
