// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { readCanvasElements } from "../parse";
import type { ConnectorElement, ShapeElement } from "../types";
import { diagramFillColor, diagramStrokeColor } from "./colors";
import { convertDiagramOutput } from "./convert";
import { diagramKind, insertMermaidDiagram, type DiagramCanvas } from "./insert";

describe("diagram colours", () => {
  it.each([
    ["#ffffff", "default", "default"],
    ["transparent", "none", "default"],
    ["#ffc9c9", "red", "red"],
    ["#1e1e1e", "gray", "default"],
    ["rgba(0, 0, 255, 0.05)", "none", "default"],
    ["rgb(0 0 255 / 50%)", "blue", "blue"],
    ["#8b4513", "brown", "brown"],
    ["#f0f", "purple", "purple"],
    ["green", "green", "green"],
    ["#fdfdf5", "default", "default"],
    ["hsl(0 100% 50%)", "none", "default"],
  ])("%s fills %s and strokes %s", (text, fill, stroke) => {
    expect(diagramFillColor(text)).toBe(fill);
    expect(diagramStrokeColor(text)).toBe(stroke);
  });
});

describe("convertDiagramOutput", () => {
  it("maps shapes, binds arrows to known targets and skips what it cannot use", () => {
    const out = convertDiagramOutput(
      [
        { type: "arrow", x: 100, y: 25, points: [[0, 0], [100, 0]], start: { id: "A" }, end: { id: "gone" }, label: { text: "go", labelPosition: 0.99 } },
        { type: "rectangle", id: "A", x: 0, y: 0, width: 100, height: 50, roundness: { type: 3 }, backgroundColor: "#ffc9c9", strokeWidth: 1, label: { text: "Start", fontSize: 20 } },
        { type: "rectangle", id: "A", x: 300, y: 0, width: 100, height: 50 },
        { type: "diamond", id: "noheight", x: 0, y: 0, width: 10 },
        { type: "text", x: 0, y: 100, text: "   " },
        { type: "line", x: 0, y: 200, points: [[0, 0], [50, 0], [50, 40]] },
        { type: "image", x: 0, y: 0, width: 10, height: 10, fileId: "not-uploaded" },
        { type: "squiggle", x: 0, y: 0 },
      ],
      { x: 0, y: 0 },
      { origin: "top-left", kind: "flowchart" },
    );
    expect(out.skipped).toBe(4);
    const [arrow, start, second, line] = out.elements as unknown as [ConnectorElement, ShapeElement, ShapeElement, ConnectorElement];
    expect(start).toMatchObject({ type: "shape", shape: "rounded", fill: "red", strokeWidth: 1, label: "Start", labelSize: "l" });
    expect(second.id).not.toBe(start.id);
    expect(arrow.from).toEqual({ id: start.id });
    // The end's target is not in the output: it ends at the arrow's last point.
    expect(arrow.to).toEqual({ x: 200, y: 25 });
    expect(arrow).toMatchObject({ mode: "straight", endArrow: "arrow", startArrow: "none", label: "go", labelSize: "s", labelPos: 0.9 });
    expect(line).toMatchObject({ type: "connector", mode: "elbow", endArrow: "none", from: { x: 0, y: 200 }, to: { x: 50, y: 240 } });
  });

  it("centres the union box on the point, rounding to hundredths", () => {
    const out = convertDiagramOutput([{ type: "ellipse", id: "e", x: 10, y: 10, width: 33.333, height: 20 }], { x: 0, y: 0 });
    expect(out.elements[0]).toMatchObject({ x: -16.67, y: -10, w: 33.33, h: 20, shape: "ellipse" });
  });
});

describe("insertMermaidDiagram", () => {
  const canvas = (over: Partial<DiagramCanvas> = {}): DiagramCanvas => ({ doc: new Y.Doc(), userId: "u1", readOnly: false, ...over });

  it("reads the kind past front matter and comments", () => {
    expect(diagramKind("---\ntitle: x\n---\n%% note\ngraph TD\nA-->B")).toBe("flowchart");
    expect(diagramKind("stateDiagram-v2\n[*] --> A")).toBe("statediagram");
    expect(diagramKind("  Pie title Pets")).toBe("pie");
  });

  it("inserts a flowchart as shapes joined by connectors", async () => {
    const c = canvas();
    const result = await insertMermaidDiagram(c, "flowchart LR\n A[Start] -->|go| B(Next)\n B --> C{Ok?}\n style A fill:#ffc9c9", { x: 1000, y: 1000 });
    expect(result).toMatchObject({ ok: true, notice: null });
    const els = readCanvasElements(c.doc);
    const shapes = els.filter((e): e is ShapeElement => e.type === "shape");
    expect(shapes.map((s) => s.label).sort()).toEqual(["Next", "Ok?", "Start"]);
    expect(shapes.find((s) => s.label === "Ok?")!.shape).toBe("diamond");
    expect(shapes.find((s) => s.label === "Start")!.fill).toBe("red");
    const ids = new Set(shapes.map((s) => s.id));
    const connectors = els.filter((e): e is ConnectorElement => e.type === "connector");
    expect(connectors).toHaveLength(2);
    for (const k of connectors) expect(ids.has((k.from as { id: string }).id) && ids.has((k.to as { id: string }).id)).toBe(true);
    expect(connectors.some((k) => k.label === "go")).toBe(true);
  });

  it("inserts a state diagram with its transitions", async () => {
    const c = canvas();
    const result = await insertMermaidDiagram(c, "stateDiagram-v2\n [*] --> Idle\n Idle --> Busy: work\n Busy --> [*]", { x: 0, y: 0 });
    expect(result.ok).toBe(true);
    const els = readCanvasElements(c.doc);
    expect(els.filter((e) => e.type === "shape").map((s) => (s as ShapeElement).label)).toEqual(expect.arrayContaining(["Idle", "Busy"]));
    expect(els.filter((e) => e.type === "connector")).toHaveLength(3);
  });

  it("inserts a pie chart as one uploaded PNG and says so", async () => {
    const uploads: File[] = [];
    const c = canvas({
      rasterize: async (_svg, size, scale) => {
        expect(scale).toBe(Math.min(2, 2400 / Math.max(size.w, size.h)));
        return new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" });
      },
      uploadImage: async (file) => {
        uploads.push(file);
        return `blob:${"a".repeat(64)}`;
      },
    });
    const result = await insertMermaidDiagram(c, 'pie\n "a": 1\n "b": 2', { x: 0, y: 0 });
    expect(result).toMatchObject({ ok: true, notice: "Pie charts are inserted as an image." });
    expect(uploads.map((f) => [f.name, f.type])).toEqual([["diagram.png", "image/png"]]);
    expect(readCanvasElements(c.doc)).toMatchObject([{ type: "image", src: `blob:${"a".repeat(64)}` }]);
  });

  it.each([
    ["a syntax error", "flowchart LR\n A -->", false, /^Expecting /],
    ["a read-only canvas", "flowchart LR\n A --> B", true, /^This canvas is read-only\.$/],
    ["a pie whose image cannot be drawn", 'pie\n "a": 1', false, /^The diagram image could not be drawn\.$/],
  ])("answers %s with its message and inserts nothing", async (_name, text, readOnly, message) => {
    const c = canvas({ readOnly, rasterize: () => Promise.reject(new Error("no")), uploadImage: async () => "x" });
    const result = await insertMermaidDiagram(c, text, { x: 0, y: 0 });
    expect(result.ok).toBe(false);
    expect(!result.ok && result.message).toMatch(message);
    expect(readCanvasElements(c.doc)).toEqual([]);
  });
});
