// The drag canvas's lines through WebGL: every line segment and arrowhead stroke is one instance of a quad
// whose fragment shader computes the stroke's coverage (a one-pixel box filter across the edges, round or
// butt ends, dash patterns and a label's hole), and filled arrowheads are plain triangles. A frame of a
// hundred lines is then two draw calls, where the 2D context issues one per path.
import type { ConnectorElement, Point, Rect } from "../types";
import type { ConnectorGeometry } from "../routing/geometry";
import { arrowHead } from "../routing/label";
import { dashOf } from "./colors";

/** A colour as straight red, green, blue and alpha, each 0..1. */
export type Rgba = readonly [number, number, number, number];

/** A connector to draw, with its resolved ink and, for a labelled one, the box its line keeps free. */
export interface GlLine {
  el: ConnectorElement;
  g: ConnectorGeometry;
  ink: Rgba;
  hole?: Rect;
}

/** Floats per segment instance: a, b, half width, caps, dash start, dash on, dash period, dotted, colour, hole. */
export const SEGMENT_FLOATS = 18;
/** Floats per triangle vertex: position and colour. */
export const TRIANGLE_FLOATS = 6;

const ROUND_START = 1;
const ROUND_END = 2;
const NO_HOLE = [1, 1, 0, 0] as const;

/** A growable float buffer. */
class Floats {
  data = new Float32Array(1024);
  length = 0;
  push(...values: number[]): void {
    if (this.length + values.length > this.data.length) {
      const next = new Float32Array(Math.max(this.data.length * 2, this.length + values.length));
      next.set(this.data.subarray(0, this.length));
      this.data = next;
    }
    this.data.set(values, this.length);
    this.length += values.length;
  }
  clear(): void {
    this.length = 0;
  }
}

/** The segments and triangles of a frame's lines, in world units. */
export class LineGeometry {
  readonly segments = new Floats();
  readonly triangles = new Floats();

  clear(): void {
    this.segments.clear();
    this.triangles.clear();
  }

  /** One stroked segment from `a` to `b`. */
  segment(a: Point, b: Point, width: number, caps: number, dashStart: number, dash: readonly number[], dotted: boolean, ink: Rgba, hole?: Rect): void {
    const on = dash.length >= 2 ? dash[0] : 0;
    const period = dash.length >= 2 ? dash[0] + dash[1] : 0;
    const h = hole ? [hole.x, hole.y, hole.x + hole.w, hole.y + hole.h] : NO_HOLE;
    this.segments.push(a.x, a.y, b.x, b.y, width / 2, caps, dashStart, on, period, dotted ? 1 : 0, ink[0], ink[1], ink[2], ink[3], h[0], h[1], h[2], h[3]);
  }

  /** A connector's line: its segments joined round, its ends capped as the line's style says, then its heads. */
  line({ el, g, ink, hole }: GlLine): void {
    const pts = g.points;
    const style = dashOf(el.strokeStyle, el.strokeWidth);
    const dash = style.dasharray ? style.dasharray.split(/\s+/).map(Number) : [];
    const roundEnds = style.linecap === "round";
    const dotted = el.strokeStyle === "dotted";
    let along = 0;
    for (let i = 1; i < pts.length; i++) {
      const a = pts[i - 1];
      const b = pts[i];
      // Joins are round; the path's own ends take its cap.
      const caps = (i > 1 || roundEnds ? ROUND_START : 0) | (i < pts.length - 1 || roundEnds ? ROUND_END : 0);
      this.segment(a, b, el.strokeWidth, caps, along, dash, dotted, ink, hole);
      along += Math.hypot(b.x - a.x, b.y - a.y);
    }
    const size = 8 + 2 * el.strokeWidth;
    for (const [kind, tip, dir] of [[el.startArrow, g.start, g.startDir], [el.endArrow, g.end, g.endDir]] as const) {
      const head = kind === "none" ? undefined : arrowHead(kind, tip, dir, size);
      if (!head) continue;
      if (head.kind === "dot") {
        // A filled circle: a segment of no length whose round ends make the disc.
        this.segment(head.center, head.center, 2 * head.radius, ROUND_START | ROUND_END, 0, [], false, ink);
        continue;
      }
      const [p, q, r] = head.points;
      const round = ROUND_START | ROUND_END;
      this.segment(p, q, el.strokeWidth, round, 0, [], false, ink);
      this.segment(q, r, el.strokeWidth, round, 0, [], false, ink);
      if (head.kind === "triangle") {
        this.segment(r, p, el.strokeWidth, round, 0, [], false, ink);
        for (const v of [p, q, r]) this.triangles.push(v.x, v.y, ink[0], ink[1], ink[2], ink[3]);
      }
    }
  }
}

const SEGMENT_VS = `#version 300 es
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 ends;
layout(location = 2) in vec4 stroke;
layout(location = 3) in vec2 pattern;
layout(location = 4) in vec4 color;
layout(location = 5) in vec4 hole;
uniform vec3 camera;
uniform vec2 size;
out vec2 local;
out vec2 pos;
flat out vec4 body;
flat out vec4 dash;
flat out vec4 ink;
flat out vec4 gap;
void main() {
  vec2 a = ends.xy * camera.x + camera.yz;
  vec2 b = ends.zw * camera.x + camera.yz;
  float len = length(b - a);
  vec2 dir = len > 1e-4 ? (b - a) / len : vec2(1.0, 0.0);
  vec2 nrm = vec2(-dir.y, dir.x);
  float hw = stroke.x * camera.x;
  float m = hw + 1.0;
  float along = corner.x < 0.5 ? -m : len + m;
  float across = corner.y * m;
  vec2 p = a + dir * along + nrm * across;
  local = vec2(along, across);
  pos = p;
  body = vec4(len, hw, stroke.y, 0.0);
  dash = vec4(stroke.z * camera.x, stroke.w * camera.x, pattern.x * camera.x, pattern.y);
  ink = color;
  gap = hole * camera.x + camera.yzyz;
  gl_Position = vec4(p.x / size.x * 2.0 - 1.0, 1.0 - p.y / size.y * 2.0, 0.0, 1.0);
}`;

const SEGMENT_FS = `#version 300 es
precision highp float;
in vec2 local;
in vec2 pos;
flat in vec4 body;
flat in vec4 dash;
flat in vec4 ink;
flat in vec4 gap;
out vec4 outColor;
// Coverage of a pixel-wide box filter by a stroke of half width r at distance d from its middle.
float cover(float r, float d) { return clamp(min(r + 0.5 - d, 2.0 * r), 0.0, 1.0); }
void main() {
  float len = body.x;
  float hw = body.y;
  int caps = int(body.z + 0.5);
  float along = local.x;
  float across = local.y;
  bool roundA = (caps & 1) != 0;
  bool roundB = (caps & 2) != 0;
  float beyond = along < 0.0 && roundA ? -along : (along > len && roundB ? along - len : 0.0);
  float c = cover(hw, length(vec2(beyond, across)));
  if (!roundA) c *= clamp(along + 0.5, 0.0, 1.0);
  if (!roundB) c *= clamp(len - along + 0.5, 0.0, 1.0);
  if (dash.z > 0.0) {
    if (dash.w > 0.5) {
      // Round dots at every period.
      float m = mod(dash.x + along, dash.z);
      c = min(c, cover(hw, length(vec2(min(m, dash.z - m), across))));
    } else {
      float m = mod(dash.x + clamp(along, 0.0, len), dash.z);
      float edge = m < dash.y ? min(m, dash.y - m) : -min(m - dash.y, dash.z - m);
      c *= clamp(edge + 0.5, 0.0, 1.0);
    }
  }
  if (gap.x <= gap.z) {
    float inside = min(min(pos.x - gap.x, gap.z - pos.x), min(pos.y - gap.y, gap.w - pos.y));
    c *= clamp(0.5 - inside, 0.0, 1.0);
  }
  if (c <= 0.0) discard;
  float alpha = ink.a * c;
  outColor = vec4(ink.rgb * alpha, alpha);
}`;

const TRIANGLE_VS = `#version 300 es
layout(location = 0) in vec2 point;
layout(location = 1) in vec4 color;
uniform vec3 camera;
uniform vec2 size;
flat out vec4 ink;
void main() {
  vec2 p = point * camera.x + camera.yz;
  ink = color;
  gl_Position = vec4(p.x / size.x * 2.0 - 1.0, 1.0 - p.y / size.y * 2.0, 0.0, 1.0);
}`;

const TRIANGLE_FS = `#version 300 es
precision highp float;
flat in vec4 ink;
out vec4 outColor;
void main() { outColor = vec4(ink.rgb * ink.a, ink.a); }`;

function program(gl: WebGL2RenderingContext, vs: string, fs: string): WebGLProgram | null {
  const p = gl.createProgram();
  if (!p) return null;
  for (const [type, text] of [[gl.VERTEX_SHADER, vs], [gl.FRAGMENT_SHADER, fs]] as const) {
    const s = gl.createShader(type);
    if (!s) return null;
    gl.shaderSource(s, text);
    gl.compileShader(s);
    gl.attachShader(p, s);
    gl.deleteShader(s);
  }
  gl.linkProgram(p);
  return gl.getProgramParameter(p, gl.LINK_STATUS) ? p : null;
}

/** Draws line geometry on a WebGL 2 canvas; null when the engine gives no such context or the shaders fail. */
export interface GlPainter {
  /** Clears the canvas and draws the geometry with the camera (device pixels per world unit, device pixel offset). */
  draw(geometry: LineGeometry, scale: number, x: number, y: number): void;
  /** Whether the context was lost (the caller then draws another way). */
  lost(): boolean;
  /** Gives the context back to the engine. */
  release(): void;
}

export function glPainter(canvas: HTMLCanvasElement): GlPainter | null {
  let gl: WebGL2RenderingContext | null = null;
  try {
    gl = canvas.getContext("webgl2", { alpha: true, premultipliedAlpha: true, antialias: false, depth: false, stencil: false, preserveDrawingBuffer: false });
  } catch {
    gl = null;
  }
  if (!gl) return null;
  const segProg = program(gl, SEGMENT_VS, SEGMENT_FS);
  const triProg = program(gl, TRIANGLE_VS, TRIANGLE_FS);
  if (!segProg || !triProg) return null;
  let isLost = false;
  canvas.addEventListener("webglcontextlost", () => (isLost = true));

  const segVao = gl.createVertexArray();
  const triVao = gl.createVertexArray();
  const cornerBuf = gl.createBuffer();
  const segBuf = gl.createBuffer();
  const triBuf = gl.createBuffer();
  gl.bindVertexArray(segVao);
  gl.bindBuffer(gl.ARRAY_BUFFER, cornerBuf);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, -1, 1, -1, 0, 1, 1, 1]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.bindBuffer(gl.ARRAY_BUFFER, segBuf);
  const stride = SEGMENT_FLOATS * 4;
  for (const [loc, n, at] of [[1, 4, 0], [2, 4, 4], [3, 2, 8], [4, 4, 10], [5, 4, 14]] as const) {
    gl.enableVertexAttribArray(loc);
    gl.vertexAttribPointer(loc, n, gl.FLOAT, false, stride, at * 4);
    gl.vertexAttribDivisor(loc, 1);
  }
  gl.bindVertexArray(triVao);
  gl.bindBuffer(gl.ARRAY_BUFFER, triBuf);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, TRIANGLE_FLOATS * 4, 0);
  gl.enableVertexAttribArray(1);
  gl.vertexAttribPointer(1, 4, gl.FLOAT, false, TRIANGLE_FLOATS * 4, 8);
  gl.bindVertexArray(null);
  const uniforms = (p: WebGLProgram) => ({ camera: gl!.getUniformLocation(p, "camera"), size: gl!.getUniformLocation(p, "size") });
  const segU = uniforms(segProg);
  const triU = uniforms(triProg);

  return {
    lost: () => isLost || gl!.isContextLost(),
    release() {
      isLost = true;
      gl!.getExtension("WEBGL_lose_context")?.loseContext();
    },
    draw(geometry, scale, x, y) {
      if (isLost) return;
      const g = gl!;
      g.viewport(0, 0, canvas.width, canvas.height);
      g.clearColor(0, 0, 0, 0);
      g.clear(g.COLOR_BUFFER_BIT);
      g.enable(g.BLEND);
      g.blendFunc(g.ONE, g.ONE_MINUS_SRC_ALPHA);
      // One program's shapes in one upload: its camera, its vertex array and buffer, its data.
      const use = (prog: WebGLProgram, u: { camera: WebGLUniformLocation | null; size: WebGLUniformLocation | null }, vao: WebGLVertexArrayObject, buf: WebGLBuffer, data: Float32Array) => {
        g.useProgram(prog);
        g.uniform3f(u.camera, scale, x, y);
        g.uniform2f(u.size, canvas.width, canvas.height);
        g.bindVertexArray(vao);
        g.bindBuffer(g.ARRAY_BUFFER, buf);
        g.bufferData(g.ARRAY_BUFFER, data, g.DYNAMIC_DRAW);
      };
      const tris = geometry.triangles;
      if (tris.length > 0) {
        use(triProg, triU, triVao, triBuf, tris.data.subarray(0, tris.length));
        g.drawArrays(g.TRIANGLES, 0, tris.length / TRIANGLE_FLOATS);
      }
      const segs = geometry.segments;
      if (segs.length > 0) {
        use(segProg, segU, segVao, segBuf, segs.data.subarray(0, segs.length));
        g.drawArraysInstanced(g.TRIANGLE_STRIP, 0, 4, segs.length / SEGMENT_FLOATS);
      }
      g.bindVertexArray(null);
    },
  };
}

/** A CSS colour as straight RGBA, painted on a one-pixel canvas when it is not written as rgb() or rgba(). */
export function rgbaOf(css: string, probe: () => CanvasRenderingContext2D | null): Rgba {
  const m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:[\s,/]+([\d.]+)(%)?)?\s*\)$/.exec(css.trim());
  if (m) {
    const a = m[4] === undefined ? 1 : Number(m[4]) / (m[5] ? 100 : 1);
    return [Number(m[1]) / 255, Number(m[2]) / 255, Number(m[3]) / 255, a];
  }
  const ctx = probe();
  if (!ctx) return [0, 0, 0, 1];
  ctx.clearRect(0, 0, 1, 1);
  ctx.fillStyle = "#000";
  ctx.fillStyle = css;
  ctx.fillRect(0, 0, 1, 1);
  const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
  // The pixel is premultiplied by the engine and read back straight.
  return [r / 255, g / 255, b / 255, a / 255];
}
