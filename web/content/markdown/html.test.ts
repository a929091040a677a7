import { describe, expect, it } from "vitest";
import { checkPageDoc } from "@/content/blocks/check";
import { blockOf, childrenOf } from "@/content/blocks/tree";
import { htmlToDoc } from "./htmlToDoc";
import { outlines, tops } from "./testing";

const blocks = (html: string) => tops(checkPageDoc(htmlToDoc(html)).toJSON()).map((n) => blockOf(n)!);

describe("HTML reader", () => {
  it.each([
    ["a script-scheme picture", '<p>a<img src="javascript:alert(1)">b</p>', [["paragraph", "ab"]]],
    ["a file-scheme picture", '<img src="file:///x.png">', [["paragraph", ""]]],
    ["script and style elements", "<script>x()</script><style>p{}</style><p>kept</p>", [["paragraph", "kept"]]],
    ["a script-scheme link", '<p><a href=" java\tscript:alert(1)">text</a></p>', [["paragraph", "text"]]],
    ["a wrapping b of another editor", '<b id="docs-internal-guid-1" style="font-weight:normal"><p>x</p></b>', [["paragraph", "x"]]],
    ["toggle lists", '<ul class="toggle"><li><details><summary>T</summary><p>in</p></details></li></ul>', [["toggleListItem", "T", [["paragraph", "in"]]]]],
    ["check boxes", '<ul><li><div class="checkbox checkbox-on"></div>done</li><li><div class="checkbox"></div>open</li></ul>', [["checkListItem", "done"], ["checkListItem", "open"]]],
    ["a list directly inside a list", "<ul><li>a</li><ul><li>b</li></ul></ul>", [["bulletListItem", "a", [["bulletListItem", "b"]]]]],
  ])("handles %s", (_name, html, expected) => {
    expect(outlines(htmlToDoc(html))).toEqual(expected);
  });

  it("keeps safe links and pictures and drops event handlers", () => {
    const [para, image] = blocks('<p><a href="https://x.io" onclick="evil()">x</a></p><img src="data:image/png;base64,AAAA" onerror="evil()" alt="dot">');
    expect(para.content![0].marks).toEqual([{ type: "link", attrs: { href: "https://x.io" } }]);
    expect(image).toMatchObject({ type: "image", attrs: { src: "data:image/png;base64,AAAA", alt: "dot" } });
  });

  it("turns styled spans into formatting, except underline inside links", () => {
    const [b] = blocks('<p><span style="font-weight:700">b</span><span style="font-style:italic;text-decoration:line-through">is</span><a href="https://x.io"><span style="text-decoration:underline">l</span></a><u>u</u><span data-text-color="red">r</span></p>');
    expect(b.content!.map((n) => [n.text, (n.marks ?? []).map((m) => m.type)])).toEqual([
      ["b", ["bold"]],
      ["is", ["italic", "strike"]],
      ["l", ["link"]],
      ["u", ["underline"]],
      ["r", ["textColor"]],
    ]);
  });

  it("reads callouts from figures and emoji asides", () => {
    const [fig, aside, plain] = blocks(
      '<figure class="callout block-color-purple_background"><div class="icon">\u{1F680}</div><div><p>Go</p></div></figure>' +
        "<aside>\u{1F4CC} Pinned</aside><figure class=\"callout\"><p>Plain</p></figure>",
    );
    expect(fig).toMatchObject({ type: "callout", attrs: { icon: "\u{1F680}", color: "purple" } });
    expect(fig.content![0].text).toBe("Go");
    expect(aside).toMatchObject({ type: "callout", attrs: { icon: "\u{1F4CC}", color: "gray" } });
    expect(aside.content![0].text).toBe("Pinned");
    expect(plain.attrs).toMatchObject({ icon: "\u{1F4A1}", color: "gray" });
  });

  it("reads column layouts with their widths", () => {
    const tree = htmlToDoc(
      '<div class="column-list"><div class="column" style="width:calc((100% - 46px) * 0.25)"><p>a</p></div><div class="column" style="width:75%"><p>b</p></div></div>',
    );
    const cols = childrenOf(tops(tree)[0]);
    expect(cols.map((c) => blockOf(c)!.attrs?.width)).toEqual([0.25, 0.75]);
    expect(outlines(htmlToDoc('<div class="column-list"><div class="column"><p>only</p></div><div class="column"></div></div>'))).toEqual([["paragraph", "only"]]);
  });

  it("reads tables with header flags, spans and flattened cells", () => {
    const [t] = blocks(
      "<table><tr><th>h</th><th>i</th><th>j</th></tr><tr><th><p>one</p><p>two</p></th><td colspan=\"2\" rowspan=\"0\">wide</td></tr></table>",
    );
    expect(t.attrs).toMatchObject({ headerRow: true, headerColumn: true });
    const row1 = t.content![1].content!;
    expect(row1.map((c) => c.attrs?.colspan)).toEqual([1, 2]);
    expect(row1[0].content!.map((n) => n.text ?? n.type)).toEqual(["one", "hardBreak", "two"]);
  });

  it("reads code languages and figure captions", () => {
    const [code, image] = blocks(
      '<div class="highlight-source-python"><pre>print(1)\n</pre></div><figure><img src="https://x.io/p.png"><figcaption>Cap</figcaption></figure>',
    );
    expect(code).toMatchObject({ type: "codeBlock", attrs: { language: "python" }, content: [{ text: "print(1)" }] });
    expect(image.attrs).toMatchObject({ src: "https://x.io/p.png", caption: "Cap" });
  });

  it("reads marks from mark and span elements", () => {
    const [b] = blocks('<p><mark data-highlight-color="green">g</mark><mark>y</mark><ins>i</ins><span data-color="blue">c</span></p>');
    expect(b.content!.map((n) => n.marks![0].attrs?.color ?? n.marks![0].type)).toEqual(["green", "yellow", "underline", "blue"]);
  });
});
