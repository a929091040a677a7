import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { fragmentToTree } from "./ydoc";

describe("reading a page document", () => {
  it("never removes content the schema can't hold", () => {
    const doc = new Y.Doc();
    const fragment = doc.getXmlFragment("content");
    const unknown = new Y.XmlElement("futureBlock");
    unknown.insert(0, [new Y.XmlText("from a newer version")]);
    fragment.insert(0, [unknown]);
    const before = Y.encodeStateVector(doc);
    fragmentToTree(fragment);
    expect(fragment.length).toBe(1);
    expect(Y.encodeStateVector(doc)).toEqual(before);
  });
});
