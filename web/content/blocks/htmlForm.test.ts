// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { DOMParser, DOMSerializer } from "@tiptap/pm/model";
import { pageSchema } from "./schema";
import { checkPageDoc } from "./check";
import { everythingTree } from "./testTrees";

function parse(html: string) {
  const el = document.createElement("div");
  el.innerHTML = html;
  return DOMParser.fromSchema(pageSchema()).parse(el).toJSON();
}

const wrap = (content: string) =>
  `<div data-node-type="blockGroup"><div data-node-type="blockContainer" data-id="X">${content}</div></div>`;

describe("HTML form", () => {
  it("round-trips every node through the clipboard form", () => {
    const node = checkPageDoc(everythingTree());
    const el = document.createElement("div");
    el.appendChild(DOMSerializer.fromSchema(pageSchema()).serializeFragment(node.content));
    expect(parse(el.innerHTML)).toEqual(node.toJSON());
  });

  it("writes only attributes that differ from their defaults, in kebab case", () => {
    const node = checkPageDoc(everythingTree());
    const el = document.createElement("div");
    el.appendChild(DOMSerializer.fromSchema(pageSchema()).serializeFragment(node.content));
    expect(el.innerHTML).toContain('data-content-type="numberedListItem" data-start="3"');
    expect(el.innerHTML).not.toContain('data-text-align="left"');
    expect(el.innerHTML).toContain('data-highlight-color="green"');
  });

  it.each([
    ["a name of control characters", '<div data-content-type="attachment" data-name="\u0001\u202e\u0007" data-src="blob:' + "a".repeat(64) + '"></div>', { name: "file", src: "blob:" + "a".repeat(64) }],
    ["a source that is no blob reference", '<div data-content-type="attachment" data-name=" a\u200e.pdf " data-src="https://evil.example/x"></div>', { name: "a.pdf", src: "" }],
    ["a long name", `<div data-content-type="attachment" data-name="${"\u{1F600}".repeat(300)}"></div>`, { name: "\u{1F600}".repeat(255) }],
  ])("cleans an attachment with %s", (_name, html, attrs) => {
    const doc = parse(wrap(html));
    expect(doc.content[0].content[0].content[0].attrs).toMatchObject(attrs);
  });

  it("reads typed attributes and unreadable column colors", () => {
    const doc = parse(
      wrap('<div data-content-type="table" data-column-colors="{oops" data-header-row="true"><table><tbody><tr><td colspan="2" data-colwidth="10,20">a</td></tr></tbody></table></div>') +
        wrap('<div data-content-type="image" data-width="NaN"></div>'),
    );
    const table = doc.content[0].content[0].content[0];
    expect(table.attrs).toEqual({ headerRow: true, headerColumn: false, columnColors: "[]" });
    expect(table.content[0].content[0].attrs).toMatchObject({ colspan: 2, colwidth: [10, 20] });
    expect(doc.content[1].content[0].content[0].attrs.width).toBeNull();
  });

  it("drops script links pasted in the editor", () => {
    const doc = parse(wrap('<div data-content-type="paragraph"><a href="javascript:alert(1)">x</a></div>'));
    expect(doc.content[0].content[0].content[0].content[0]).toEqual({ type: "text", text: "x" });
  });
});
