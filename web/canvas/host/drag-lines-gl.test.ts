import { describe, expect, it } from "vitest";
import { link } from "../testing/builder";
import type { ConnectorElement, Point } from "../types";
import type { ConnectorGeometry } from "../routing/geometry";
import { LineGeometry, rgbaOf, SEGMENT_FLOATS, TRIANGLE_FLOATS, type Rgba } from "./drag-lines-gl";

const INK: Rgba = [0.1, 0.2, 0.3, 1];

function polyline(pts: [number, number][]): ConnectorGeometry {
  const points = pts.map(([x, y]) => ({ x, y }));
  return { start: points[0], end: points[points.length - 1], points, startDir: { x: -1, y: 0 }, endDir: { x: 1, y: 0 } };
}

interface Segment {
  a: Point;
  b: Point;
  halfWidth: number;
  caps: number;
  dashStart: number;
  dashOn: number;
  period: number;
  dotted: boolean;
  hole: number[];
}

function segments(g: LineGeometry): Segment[] {
  const out: Segment[] = [];
  const d = g.segments.data;
  for (let i = 0; i < g.segments.length; i += SEGMENT_FLOATS)
    out.push({
      a: { x: d[i], y: d[i + 1] },
      b: { x: d[i + 2], y: d[i + 3] },
      halfWidth: d[i + 4],
      caps: d[i + 5],
      dashStart: d[i + 6],
      dashOn: d[i + 7],
      period: d[i + 8],
      dotted: d[i + 9] === 1,
      hole: [...d.subarray(i + 14, i + 18)],
    });
  return out;
}

const lineOf = (extra: Record<string, unknown>, pts: [number, number][], hole?: { x: number; y: number; w: number; h: number }) => {
  const g = new LineGeometry();
  g.line({ el: link("c", { x: 0, y: 0 }, { x: 1, y: 1 }, { strokeWidth: 2, startArrow: "none", endArrow: "none", ...extra }) as ConnectorElement, g: polyline(pts), ink: INK, hole });
  return g;
};

describe("drag lines as WebGL segments", () => {
  it("an elbow line: segments joined round, its own ends butt, each dash pattern going on from the last segment", () => {
    const s = segments(lineOf({ strokeStyle: "dashed" }, [[0, 0], [100, 0], [100, 50], [130, 50]]));
    expect(s.map((x) => x.caps)).toEqual([2, 3, 1]);
    expect(s.map((x) => x.dashStart)).toEqual([0, 100, 150]);
    expect(s[0]).toMatchObject({ halfWidth: 1, dashOn: 8, period: 14, dotted: false });
    expect(s[0].hole).toEqual([1, 1, 0, 0]);
  });

  it.each([
    ["solid", { period: 0, dotted: false, caps: 0 }],
    ["dotted", { dashOn: Math.fround(0.01), period: Math.fround(5.01), dotted: true, caps: 3 }],
  ])("a %s straight line", (style, want) => {
    const [s] = segments(lineOf({ strokeStyle: style }, [[0, 0], [50, 50]]));
    expect(s).toMatchObject(want);
  });

  it("a label's hole cuts the line, not its heads", () => {
    const s = segments(lineOf({ endArrow: "arrow" }, [[0, 0], [100, 0]], { x: 40, y: -5, w: 20, h: 10 }));
    expect(s[0].hole).toEqual([40, -5, 60, 5]);
    expect(s.slice(1).map((x) => x.hole)).toEqual([[1, 1, 0, 0], [1, 1, 0, 0]]);
  });

  it.each([
    // kind, segments after the line, triangle vertices, the heads' first segment
    ["arrow", 2, 0, { caps: 3, halfWidth: 1 }],
    ["triangle", 3, 3, { caps: 3, halfWidth: 1 }],
    ["dot", 1, 0, { caps: 3, halfWidth: 6, a: { x: 100, y: 0 }, b: { x: 100, y: 0 } }],
  ])("an end %s head", (kind, heads, vertices, first) => {
    const g = lineOf({ endArrow: kind }, [[0, 0], [100, 0]]);
    const s = segments(g);
    expect(s).toHaveLength(1 + heads);
    expect(g.triangles.length / TRIANGLE_FLOATS).toBe(vertices);
    expect(s[1]).toMatchObject(first);
    if (kind === "arrow") expect([s[1].b, s[2].a]).toEqual([{ x: 100, y: 0 }, { x: 100, y: 0 }]);
  });

  it("keeps growing past its first buffer and starts empty again", () => {
    const g = new LineGeometry();
    for (let i = 0; i < 200; i++) g.line({ el: link(`c${i}`, { x: 0, y: 0 }, { x: 1, y: 1 }, { startArrow: "none", endArrow: "none" }) as ConnectorElement, g: polyline([[i, 0], [i, 10]]), ink: INK });
    expect(segments(g)).toHaveLength(200);
    expect(segments(g)[199].a).toEqual({ x: 199, y: 0 });
    g.clear();
    expect(segments(g)).toHaveLength(0);
  });
});

describe("colours for WebGL", () => {
  const painted = (rgba: number[]) => () => ({ clearRect() {}, fillRect() {}, fillStyle: "", getImageData: () => ({ data: rgba }) }) as unknown as CanvasRenderingContext2D;
  it.each([
    ["rgb(255, 0, 51)", [1, 0, 0.2, 1]],
    ["rgba(255, 0, 51, 0.5)", [1, 0, 0.2, 0.5]],
    ["rgb(255 0 51 / 25%)", [1, 0, 0.2, 0.25]],
    ["oklch(0.5 0.1 200)", [0, 1, 0, 1]],
  ])("%s", (css, want) => {
    const got = rgbaOf(css, painted([0, 255, 0, 255]));
    got.forEach((v, i) => expect(v).toBeCloseTo(want[i], 3));
  });

  it("black when nothing can paint the colour", () => {
    expect(rgbaOf("color(display-p3 1 0 0)", () => null)).toEqual([0, 0, 0, 1]);
  });
});
