// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { checkSvg, unsafeCss } from "./svgSafety";
import { diagramErrorText, renderDiagram } from "./render";

const svg = (inner: string, attrs = "") => `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" ${attrs}>${inner}</svg>`;

describe("diagram safety check", () => {
  it.each([
    ["a script", svg("<script>alert(1)</script>")],
    ["a script in upper case", svg("<SCRIPT>alert(1)</SCRIPT>")],
    ["foreign content", svg("<foreignObject><div>x</div></foreignObject>")],
    ["an animation", svg('<set attributeName="href" to="javascript:alert(1)"/>')],
    ["an event handler", svg('<rect onclick="alert(1)"/>')],
    ["a handler in odd case", svg('<rect OnMouseOver="alert(1)"/>')],
    ["an outside link", svg('<a href="https://evil.example/"><text>x</text></a>')],
    ["an xlink outside link", svg('<use xlink:href="https://evil.example/x.svg#a"/>')],
    ["an import", svg("<style>@import 'https://evil.example/x.css';</style>")],
    ["a url in a style element", svg("<style>.a{background:url(https://evil.example/p.png)}</style>")],
    ["an escaped url", svg("<style>.a{background:\\75 rl(https://evil.example/p.png)}</style>")],
    ["an upper-case url", svg('<rect style="fill: URL(https://evil.example/p)"/>')],
    ["an image-set", svg('<rect style="background: image-set(\'x.png\' 1x)"/>')],
    ["a url in a presentation attribute", svg('<rect fill="url(https://evil.example/p#g)"/>')],
    ["a url in marker-end", svg('<path marker-end="url(&quot;https://evil.example/m&quot;)"/>')],
    ["a parse error", "<svg xmlns='http://www.w3.org/2000/svg'><g></svg>"],
    ["a document that is not svg", "<html xmlns='http://www.w3.org/1999/xhtml'></html>"],
  ])("refuses %s", (_what, text) => {
    expect(checkSvg(text).ok).toBe(false);
  });

  it("accepts references inside the document", () => {
    const ok = svg('<defs><marker id="m"/><linearGradient id="g"/></defs><style>.e{marker-end:url(#m)}</style><path fill="url(#g)" marker-end="url( \'#m\' )" style="stroke:url(#g)"/><use href="#m"/>');
    expect(checkSvg(ok).ok).toBe(true);
    expect(unsafeCss("fill: url(#a)")).toBe(false);
  });
});

describe("diagram rendering", () => {
  it.each([
    ["flowchart", "flowchart LR\n  A[Start here] --> B{Is it?}\n  B -->|Yes| C[Done]\n  B -->|No| D((Retry))"],
    ["sequence", "sequenceDiagram\n  Alice->>Bob: Hello Bob\n  Bob-->>Alice: Hi"],
    ["class", "classDiagram\n  Animal <|-- Duck\n  Animal : +int age"],
    ["state", "stateDiagram-v2\n  [*] --> Still\n  Still --> Moving\n  Moving --> [*]"],
    ["entity relationship", "erDiagram\n  CUSTOMER ||--o{ ORDER : places"],
    ["gantt", "gantt\n  title Plan\n  dateFormat YYYY-MM-DD\n  section A\n  Task one :a1, 2024-01-01, 3d"],
    ["pie", 'pie title Pets\n  "Dogs" : 386\n  "Cats" : 85'],
    ["journey", "journey\n  title My day\n  section Work\n    Code: 5: Me"],
    ["git graph", "gitGraph\n  commit\n  branch dev\n  commit\n  checkout main\n  merge dev"],
    ["mindmap", "mindmap\n  root((Ideas))\n    One\n    Two"],
    ["timeline", "timeline\n  title History\n  2020 : Start\n  2021 : Growth"],
    ["quadrant", "quadrantChart\n  title Reach\n  x-axis Low --> High\n  y-axis Low --> High\n  A: [0.3, 0.6]"],
  ])("draws a %s that passes the check", async (_type, code) => {
    const result = await renderDiagram(code, "qvmt");
    expect(result.status).toBe("ready");
  });

  it("shows a syntax error as text and empty code as the prompt", async () => {
    const bad = await renderDiagram("flowchart LR\n  A --> ", "qvmt");
    expect(bad.status).toBe("error");
    expect((bad as { text: string }).text).toMatch(/^Line \d+, column \d+: /);
    expect(await renderDiagram("  ", "qvmt")).toEqual({ status: "empty", text: "Type a Mermaid diagram" });
  });

  it.each([
    [{ message: "Too many nodes", code: "limit", line: 0 }, "This diagram is too large to show. Too many nodes"],
    [{ message: "Parse error\n  A -->\nExpected a node", line: 2, column: 7 }, "Line 2, column 7: Expected a node"],
    [{ message: "Unknown diagram", line: 0 }, "Unknown diagram"],
  ])("error %j reads %j", (error, text) => {
    expect(diagramErrorText(error)).toBe(text);
  });
});
