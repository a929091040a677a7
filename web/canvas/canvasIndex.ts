// The in-memory index of a canvas: elements by id, the spatial grid, ports and lane offsets, connector paths.
import { elementRect, frameWithTitle, unionRects } from "./geometry";
import { SpatialGrid } from "./grid";
import { compareDrawing } from "./parse";
import { connectorGeometry, type ConnectorGeometry } from "./routing/geometry";
import { connectorBox, connectorLabelBox } from "./routing/label";
import { computePortsInSteps, laneOffsets, portKey, portsForElements, type Port, type PortTable } from "./routing/ports";
import { connectorSides, type ConnectorSides } from "./routing/sides";
import {
  isAttached,
  NO_MEASURES,
  type CanvasElement,
  type ConnectorElement,
  type MeasuredSizes,
  type Rect,
  type ShapeKind,
} from "./types";

interface ConnectorPath {
  geometry: ConnectorGeometry;
  labelBox?: Rect;
  /** The path-with-label box. */
  box: Rect;
}

const NONE: ReadonlySet<string> = new Set();
const NO_CONNECTORS: readonly ConnectorElement[] = [];

const samePort = (a: Port | undefined, b: Port | undefined): boolean =>
  a === b || (!!a && !!b && a.side === b.side && a.point.x === b.point.x && a.point.y === b.point.y && a.index === b.index && a.count === b.count);

export class CanvasIndex {
  readonly elements = new Map<string, CanvasElement>();
  readonly grid = new SpatialGrid();
  ports: PortTable = { ports: new Map(), lanes: new Map() };
  private readonly attached = new Map<string, Set<string>>();
  private readonly paths = new Map<string, ConnectorPath>();
  private readonly sides = new Map<string, ConnectorSides>();

  constructor(
    elements: Iterable<CanvasElement>,
    readonly measured: MeasuredSizes = NO_MEASURES,
    /** Leaves the index empty: `fill` builds it, in steps. */
    { later = false }: { later?: boolean } = {},
  ) {
    if (!later) for (const _ of this.fill(elements));
  }

  /**
   * Builds the index from the elements, yielding after every `every` elements placed or routed, so a
   * big board can be built across several frames. Nothing may read the index before it is done.
   */
  *fill(elements: Iterable<CanvasElement>, every = Number.POSITIVE_INFINITY): Generator<void, void, void> {
    for (const el of elements) {
      this.elements.set(el.id, el);
      if (el.type === "connector") this.attach(el);
    }
    const connectors = [...this.elements.values()].filter((e): e is ConnectorElement => e.type === "connector");
    let n = 0;
    for (const el of this.elements.values()) {
      if (el.type === "connector") continue;
      this.grid.set(el.id, this.indexBox(el));
      if (++n % every === 0) yield;
    }
    this.ports = yield* computePortsInSteps(connectors, this.rectOf, this.shapeOf, every);
    yield;
    for (const c of connectors) {
      this.routeConnector(c);
      if (++n % every === 0) yield;
    }
  }

  /**
   * Each element's box with the measured sizes it was taken with; routing asks for the same boxes many times
   * over. An element's entry goes when the element is set again or removed.
   */
  private readonly rects = new Map<string, { el: CanvasElement; h: number | undefined; w: number | undefined; rect: Rect }>();

  readonly rectOf = (id: string): Rect | undefined => {
    const kept = this.rects.get(id);
    const el = kept ? kept.el : this.elements.get(id);
    if (!el) return undefined;
    const h = el.type === "note" || el.type === "text" ? this.measured.get(id) : undefined;
    const w = el.type === "text" && !el.wrap ? this.measured.get(`w:${id}`) : undefined;
    if (kept && kept.h === h && kept.w === w) return kept.rect;
    const rect = elementRect(el, this.measured);
    this.rects.set(id, { el, h, w, rect });
    return rect;
  };

  readonly shapeOf = (id: string): ShapeKind | undefined => {
    const el = this.elements.get(id);
    return el?.type === "shape" ? el.shape : undefined;
  };

  get(id: string): CanvasElement | undefined {
    return this.elements.get(id);
  }

  /** Ids of the connectors with an end attached to the element. */
  connectorsOf(id: string): ReadonlySet<string> {
    return this.attached.get(id) ?? NONE;
  }

  geometryOf(id: string): ConnectorGeometry | undefined {
    return this.paths.get(id)?.geometry;
  }

  labelBoxOf(id: string): Rect | undefined {
    return this.paths.get(id)?.labelBox;
  }

  /** The bounds used by selection: a connector's path-with-label box, else the element's box. */
  boundsOf(id: string): Rect | undefined {
    const path = this.paths.get(id);
    return path ? path.box : this.rectOf(id);
  }

  /** Ids of the elements whose indexed boxes meet the box. */
  query(box: Rect): string[] {
    return this.grid.query(box);
  }

  /** The elements in drawing order. */
  ordered(): CanvasElement[] {
    return [...this.elements.values()].sort(compareDrawing);
  }

  /** Adds or replaces an element; answers the connectors routed again. */
  set(element: CanvasElement): readonly string[] {
    return this.apply([element]);
  }

  /** Removes an element; answers the connectors routed again. */
  remove(id: string): readonly string[] {
    return this.apply([], [id]);
  }

  /** Collects the ids of the connectors routed while an `apply` runs. */
  private routing: string[] | null = null;

  /**
   * Replaces or adds elements and removes ids, then re-places the ports and re-routes the connectors
   * around all of them once (a moved element with many connectors is routed once per change, not
   * once per connector that changed with it). Answers the connectors routed again.
   */
  apply(elements: Iterable<CanvasElement>, removed: Iterable<string> = []): readonly string[] {
    const routed: string[] = [];
    this.routing = routed;
    try {
      this.applyChanges(elements, removed);
    } finally {
      this.routing = null;
    }
    return routed;
  }

  private applyChanges(elements: Iterable<CanvasElement>, removed: Iterable<string>): void {
    const involved = new Set<string>();
    const ends = new Set<string>();
    // Lane offsets depend only on which connectors join which present elements: a change of boxes alone keeps them.
    let boxesOnly = true;
    for (const element of elements) {
      const old = this.elements.get(element.id);
      if (!old || old.type !== element.type || element.type === "connector") boxesOnly = false;
      for (const cid of this.connectorsOf(element.id)) involved.add(cid);
      if (old?.type === "connector") {
        this.detach(old);
        this.endIds(old, ends);
      }
      this.elements.set(element.id, element);
      this.rects.delete(element.id);
      if (element.type === "connector") {
        this.attach(element);
        involved.add(element.id);
      } else {
        if (old?.type === "connector") this.dropPath(old.id);
        this.grid.set(element.id, this.indexBox(element));
      }
    }
    for (const id of removed) {
      const old = this.elements.get(id);
      if (!old) continue;
      boxesOnly = false;
      this.rects.delete(id);
      for (const cid of this.connectorsOf(id)) involved.add(cid);
      if (old.type === "connector") {
        this.detach(old);
        this.endIds(old, ends);
        this.dropPath(id);
      }
      this.elements.delete(id);
      this.grid.remove(id);
    }
    if (involved.size > 0 || ends.size > 0) this.refreshAround(involved, ends, boxesOnly);
  }

  private indexBox(el: CanvasElement): Rect {
    const r = elementRect(el, this.measured);
    return el.type === "frame" ? frameWithTitle(r) : r;
  }

  private endIds(c: ConnectorElement, into: Set<string>): void {
    for (const end of [c.from, c.to]) if (isAttached(end)) into.add(end.id);
  }

  private attach(c: ConnectorElement): void {
    for (const end of [c.from, c.to]) {
      if (!isAttached(end)) continue;
      let set = this.attached.get(end.id);
      if (!set) this.attached.set(end.id, (set = new Set()));
      set.add(c.id);
    }
  }

  private detach(c: ConnectorElement): void {
    for (const end of [c.from, c.to]) {
      if (!isAttached(end)) continue;
      const set = this.attached.get(end.id);
      if (!set) continue;
      set.delete(c.id);
      if (set.size === 0) this.attached.delete(end.id);
    }
  }

  private dropPath(id: string): void {
    this.paths.delete(id);
    this.sides.delete(id);
    this.ports.ports.delete(portKey(id, "from"));
    this.ports.ports.delete(portKey(id, "to"));
    this.ports.lanes.delete(id);
  }

  private readonly sidesOf = (c: ConnectorElement): ConnectorSides => {
    let s = this.sides.get(c.id);
    if (!s) this.sides.set(c.id, (s = connectorSides(c, this.rectOf)));
    return s;
  };

  private readonly connectorsAt = (id: string): ConnectorElement[] => {
    const out: ConnectorElement[] = [];
    for (const cid of this.connectorsOf(id)) {
      const c = this.elements.get(cid);
      if (c?.type === "connector") out.push(c);
    }
    return out;
  };

  /** Re-places the ports of the elements around the involved connectors and re-routes every connector there. */
  private refreshAround(involved: Set<string>, ends: Set<string>, keepLanes = false): void {
    const { ports, lanes } = this.ports;
    for (const cid of involved) {
      this.sides.delete(cid);
      ports.delete(portKey(cid, "from"));
      ports.delete(portKey(cid, "to"));
      const c = this.elements.get(cid);
      if (c?.type === "connector") this.endIds(c, ends);
    }
    // Each end's connectors, read once for gathering and again for placing.
    const at = new Map<string, ConnectorElement[]>();
    const around = new Map<string, ConnectorElement>();
    for (const id of ends) {
      const list = this.connectorsAt(id);
      at.set(id, list);
      for (const c of list) around.set(c.id, c);
    }
    for (const cid of involved) {
      if (around.has(cid)) continue;
      const c = this.elements.get(cid);
      if (c?.type === "connector") around.set(cid, c);
    }
    // What the connectors that only share an end had, so those whose ports and lane stay are not routed again.
    const before = new Map<string, Port | undefined>();
    for (const c of around.values()) {
      const kept = !involved.has(c.id);
      for (const which of ["from", "to"] as const) {
        const end = c[which];
        if (!isAttached(end) || !ends.has(end.id)) continue;
        const key = portKey(c.id, which);
        if (kept) before.set(key, ports.get(key));
        ports.delete(key);
      }
    }
    const lanesBefore = keepLanes ? null : new Map<string, number | undefined>();
    if (lanesBefore) {
      for (const c of around.values()) {
        if (!involved.has(c.id)) lanesBefore.set(c.id, lanes.get(c.id));
        lanes.delete(c.id);
      }
    }
    portsForElements(ends, (id) => at.get(id) ?? NO_CONNECTORS, this.rectOf, this.shapeOf, this.sidesOf, ports);
    if (lanesBefore) laneOffsets(around.values(), this.rectOf, lanes);
    for (const c of around.values()) {
      if (!involved.has(c.id) && this.paths.has(c.id) && this.portsKept(c, before) && (!lanesBefore || lanesBefore.get(c.id) === lanes.get(c.id))) continue;
      this.routeConnector(c);
    }
  }

  /** Whether the connector's ports that were placed again came out as they were. */
  private portsKept(c: ConnectorElement, before: ReadonlyMap<string, Port | undefined>): boolean {
    for (const which of ["from", "to"] as const) {
      const key = portKey(c.id, which);
      if (before.has(key) && !samePort(before.get(key), this.ports.ports.get(key))) return false;
    }
    return true;
  }

  private routeConnector(c: ConnectorElement): void {
    const geometry = connectorGeometry(c, this.rectOf, this.ports, this.sidesOf(c));
    const labelBox = connectorLabelBox(geometry, c.label, c.labelSize, c.labelPos);
    const box = connectorBox(geometry, labelBox);
    this.paths.set(c.id, labelBox ? { geometry, labelBox, box } : { geometry, box });
    this.routing?.push(c.id);
    this.grid.set(c.id, unionRects(elementRect(c), box));
  }
}

/** The index of a canvas's elements with the view's measured sizes. */
export function buildCanvasIndex(elements: Iterable<CanvasElement>, measured: MeasuredSizes = NO_MEASURES): CanvasIndex {
  return new CanvasIndex(elements, measured);
}
