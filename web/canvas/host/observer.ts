// The live element store of a canvas view: parsed elements, the index and measured sizes, following the document.
import * as Y from "yjs";
import { CanvasIndex } from "../canvasIndex";
import { runInSlices, type SliceOptions } from "@/platform/slices";
import { parseCanvasElement, surfaceOf } from "../parse";
import { CANVAS, CANVAS_MEASURE, CANVAS_TEXT } from "@/content/origins";
import { PAGE_NOTE_FIELD, PAGE_NOTE_ID, type CanvasElement, type NoteElement, type Rect } from "../types";

const LOCAL_ORIGINS = new Set<unknown>([CANVAS, CANVAS_TEXT]);

/** How remote moves slide into place. */
export const GLIDE_MS = 320;
export const GLIDE_MIN_DISTANCE = 24;
export const GLIDE_QUIET_MS = 250;
export const GLIDE_MAX_ELEMENTS = 200;

interface Glide {
  dx: number;
  dy: number;
  start: number;
}

const nextFrame = (f: () => void): void => {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(f);
  else setTimeout(f, 16);
};

const prefersReducedMotion = () =>
  typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;

/** Shown while no valid page note exists, so the page body is always on the canvas. */
export const PLACEHOLDER_PAGE_NOTE: NoteElement = {
  id: PAGE_NOTE_ID,
  type: "note",
  x: 0,
  y: 0,
  w: 720,
  h: 160,
  z: "a0",
  field: PAGE_NOTE_FIELD,
  color: "default",
  showInPage: false,
  createdAt: 0,
  createdBy: "",
  updatedAt: 0,
};

/** The element ids a change of the surface touched: its changed keys, or the first step of a deeper path. */
function changedIds(surface: Y.Map<unknown>, events: Y.YEvent<Y.AbstractType<unknown>>[]): Set<string> {
  const ids = new Set<string>();
  for (const e of events) {
    if (e.target === surface) for (const key of e.changes.keys.keys()) ids.add(key);
    else if (typeof e.path[0] === "string") ids.add(e.path[0]);
  }
  return ids;
}

/** The elements with the placeholder page note in place of a missing or invalid one. */
function withPageNote(elements: CanvasElement[]): CanvasElement[] {
  if (elements.some((e) => e.id === PAGE_NOTE_ID && e.type === "note")) return elements;
  const out = elements.filter((e) => e.id !== PAGE_NOTE_ID);
  out.push(PLACEHOLDER_PAGE_NOTE);
  return out;
}

/**
 * The measured sizes of the last closed observer of each document. The next one starts from them, so a
 * board opened again keeps its notes' heights: a note getting its editor back does not move its box
 * (and re-route its connectors) from the stored height to the one measured before.
 */
const lastMeasured = new WeakMap<Y.Doc, ReadonlyMap<string, number>>();

export class CanvasObserver {
  readonly measured: Map<string, number>;
  index: CanvasIndex;
  private readonly surface: Y.Map<unknown>;
  private readonly listeners = new Set<() => void>();
  /** Listeners of one element (its value or shown box), of one connector's route, of the id set and of the order. */
  private readonly elementListeners = new Map<string, Set<() => void>>();
  private readonly routeListeners = new Map<string, Set<() => void>>();
  private readonly idListeners = new Set<() => void>();
  private readonly orderListeners = new Set<() => void>();
  /** The change count when each element, and each connector's route, last changed. */
  private readonly elementStamps = new Map<string, number>();
  private readonly routeStamps = new Map<string, number>();
  private idsNo = 0;
  private orderNo = 0;
  private readonly localChange = new Map<string, number>();
  private readonly lastChange = new Map<string, number>();
  private readonly glides = new Map<string, Glide>();
  private ticking = false;
  private destroyed = false;
  private versionNo = 0;
  private ordered: CanvasElement[] | null = null;
  private rankMap: Map<string, number> | null = null;
  private readonly onChange = (events: Y.YEvent<Y.AbstractType<unknown>>[], tx: Y.Transaction) => {
    this.changed(changedIds(this.surface, events), tx.origin);
  };

  /** Parses the changed ids again, refreshes the index once and starts the glides of remote moves. */
  private changed(ids: ReadonlySet<string>, origin: unknown, glides = true): void {
    const local = LOCAL_ORIGINS.has(origin) || origin instanceof Y.UndoManager || origin === CANVAS_MEASURE;
    const now = Date.now();
    const glide = glides && !local && !prefersReducedMotion();
    const before = new Map<string, Rect>();
    const parsed: CanvasElement[] = [];
    const gone: string[] = [];
    let idsChanged = false;
    let orderChanged = false;
    for (const id of ids) {
      if (local && origin !== CANVAS_MEASURE) this.localChange.set(id, now);
      const quiet = now - (this.lastChange.get(id) ?? -Infinity) >= GLIDE_QUIET_MS;
      const shown = glide && quiet ? this.rectOf(id) : undefined;
      if (shown) before.set(id, shown);
      this.lastChange.set(id, now);
      this.glides.delete(id);
      const old = this.index.get(id);
      let el = parseCanvasElement(id, this.surface.get(id));
      if (id === PAGE_NOTE_ID && el?.type !== "note") el = PLACEHOLDER_PAGE_NOTE;
      if (el) parsed.push(el);
      else gone.push(id);
      if (!old !== !el) idsChanged = true;
      // Only a new or removed element, or a change of its layer or type, moves it in drawing order.
      if (!old || !el || old.z !== el.z || old.type !== el.type) {
        this.rankMap = null;
        orderChanged = true;
      }
    }
    // One refresh of the connectors around everything the change touched.
    const routed = this.index.apply(parsed, gone);
    for (const id of gone) {
      this.measured.delete(id);
      this.measured.delete(`w:${id}`);
    }
    const candidates: [string, Glide][] = [];
    for (const [id, from] of before) {
      const el = this.index.get(id);
      const after = this.index.rectOf(id);
      if (!el || el.type === "connector" || !after || after.w !== from.w || after.h !== from.h) continue;
      const dx = from.x - after.x;
      const dy = from.y - after.y;
      if (Math.hypot(dx, dy) >= GLIDE_MIN_DISTANCE) candidates.push([id, { dx, dy, start: now }]);
    }
    // A large change jumps.
    if (candidates.length <= GLIDE_MAX_ELEMENTS) for (const [id, g] of candidates) this.glides.set(id, g);
    if (this.glides.size > 0) this.tick();
    this.bump(ids, routed, idsChanged, orderChanged);
  }

  private tick(): void {
    if (this.ticking || this.destroyed) return;
    this.ticking = true;
    nextFrame(() => {
      this.ticking = false;
      if (this.destroyed) return;
      const now = Date.now();
      const shifted = [...this.glides.keys()];
      for (const [id, g] of this.glides) if (now - g.start >= GLIDE_MS) this.glides.delete(id);
      if (this.glides.size > 0) this.tick();
      this.bump(shifted);
    });
  }

  /** The shift still to go of an element sliding into place after a remote move. */
  glideOffset(id: string): { dx: number; dy: number } | null {
    const g = this.glides.get(id);
    if (!g) return null;
    const t = Math.min(1, (Date.now() - g.start) / GLIDE_MS);
    const k = (1 - t) ** 3;
    return k > 0 ? { dx: g.dx * k, dy: g.dy * k } : null;
  }

  constructor(
    readonly doc: Y.Doc,
    /** An index `CanvasObserver.open` built in slices, with the ids changed meanwhile. */
    prepared?: { index: CanvasIndex; measured: Map<string, number>; changed: ReadonlySet<string> },
  ) {
    this.surface = surfaceOf(doc);
    if (prepared) {
      this.measured = prepared.measured;
      this.index = prepared.index;
    } else {
      this.measured = new Map(lastMeasured.get(doc));
      const elements: CanvasElement[] = [];
      this.surface.forEach((entry, id) => {
        const el = parseCanvasElement(id, entry);
        if (el) elements.push(el);
      });
      this.index = new CanvasIndex(withPageNote(elements), this.measured);
    }
    this.surface.observeDeep(this.onChange);
    if (prepared && prepared.changed.size > 0) this.changed(prepared.changed, null, false);
  }

  /**
   * Builds the observer of a big board in slices of about `sliceMs`, pausing between them (by default
   * until after the next frame), so opening it never holds a frame for the whole board. Changes made
   * meanwhile are read once it is built. Answers null when `cancelled` says so at a pause.
   */
  static async open(doc: Y.Doc, options: SliceOptions = {}): Promise<CanvasObserver | null> {
    const surface = surfaceOf(doc);
    const changed = new Set<string>();
    const track = (events: Y.YEvent<Y.AbstractType<unknown>>[]) => {
      for (const id of changedIds(surface, events)) changed.add(id);
    };
    surface.observeDeep(track);
    try {
      return await runInSlices(CanvasObserver.openSteps(doc, surface, changed), options);
    } finally {
      surface.unobserveDeep(track);
    }
  }

  private static *openSteps(doc: Y.Doc, surface: Y.Map<unknown>, changed: ReadonlySet<string>): Generator<void, CanvasObserver, void> {
    const elements: CanvasElement[] = [];
    const keys = [...surface.keys()];
    for (let i = 0; i < keys.length; i++) {
      const el = parseCanvasElement(keys[i], surface.get(keys[i]));
      if (el) elements.push(el);
      if (i % 16 === 15) yield;
    }
    const measured = new Map(lastMeasured.get(doc));
    const index = new CanvasIndex([], measured, { later: true });
    yield* index.fill(withPageNote(elements), 16);
    return new CanvasObserver(doc, { index, measured, changed });
  }

  /** Tells the listeners of the changed elements, of the connectors routed again, of the id set and order, then everyone. */
  private bump(elements: Iterable<string> = [], routed: readonly string[] = [], idsChanged = false, orderChanged = false): void {
    const stamp = ++this.versionNo;
    this.ordered = null;
    const told: (() => void)[] = [];
    for (const id of elements) {
      this.elementStamps.set(id, stamp);
      const set = this.elementListeners.get(id);
      if (set) for (const l of set) told.push(l);
    }
    for (const id of routed) {
      this.routeStamps.set(id, stamp);
      const set = this.routeListeners.get(id);
      if (set) for (const l of set) told.push(l);
    }
    if (idsChanged) {
      this.idsNo = stamp;
      for (const l of this.idListeners) told.push(l);
    }
    if (orderChanged || idsChanged) {
      this.orderNo = stamp;
      for (const l of this.orderListeners) told.push(l);
    }
    for (const l of this.listeners) told.push(l);
    for (const l of told) l();
  }

  /** The change count: it grows with every change. */
  get version(): number {
    return this.versionNo;
  }

  /** Follows every change. */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private static keyed(map: Map<string, Set<() => void>>, id: string, listener: () => void): () => void {
    let set = map.get(id);
    if (!set) map.set(id, (set = new Set()));
    set.add(listener);
    return () => {
      const now = map.get(id);
      if (!now?.delete(listener) || now.size > 0) return;
      map.delete(id);
    };
  }

  /** Follows one element: its value, or its shown box (a measured size, a glide). */
  subscribeElement(id: string, listener: () => void): () => void {
    return CanvasObserver.keyed(this.elementListeners, id, listener);
  }

  /** Follows one connector's route: it is told when the connector was routed again (its ports or its ends' boxes changed). */
  subscribePorts(id: string, listener: () => void): () => void {
    return CanvasObserver.keyed(this.routeListeners, id, listener);
  }

  /** Follows the set of element ids. */
  subscribeIds = (listener: () => void): (() => void) => {
    this.idListeners.add(listener);
    return () => this.idListeners.delete(listener);
  };

  /** Follows the drawing order (also when ids come or go). */
  subscribeOrder = (listener: () => void): (() => void) => {
    this.orderListeners.add(listener);
    return () => this.orderListeners.delete(listener);
  };

  /** The change count of an element's last change (0 when none was seen). */
  elementVersion(id: string): number {
    return this.elementStamps.get(id) ?? 0;
  }

  /** The change count of a connector's last routing (0 when none was seen). */
  portsVersion(id: string): number {
    return this.routeStamps.get(id) ?? 0;
  }

  /** The change count of the last change of the id set. */
  get idsVersion(): number {
    return this.idsNo;
  }

  /** The change count of the last change of the drawing order. */
  get orderVersion(): number {
    return this.orderNo;
  }

  get(id: string): CanvasElement | undefined {
    return this.index.get(id);
  }

  /** The element's box as shown: shifted while it glides. */
  rectOf(id: string): Rect | undefined {
    const r = this.index.rectOf(id);
    const g = r && this.glides.size > 0 ? this.glideOffset(id) : null;
    return g && r ? { ...r, x: r.x + g.dx, y: r.y + g.dy } : r;
  }

  /** Every element in drawing order. */
  all(): CanvasElement[] {
    return (this.ordered ??= this.index.ordered());
  }

  /** Each id's stacking index: its place in drawing order, from 1; the same map until the order changes. */
  ranks(): ReadonlyMap<string, number> {
    if (!this.rankMap) {
      const m = new Map<string, number>();
      this.all().forEach((el, i) => m.set(el.id, i + 1));
      this.rankMap = m;
    }
    return this.rankMap;
  }

  /** An element's place in drawing order (−1 when absent). */
  rankOf(id: string): number {
    return (this.ranks().get(id) ?? 0) - 1;
  }

  /** A note's rendered height (only its box changes; the document is written elsewhere). */
  setHeight(id: string, h: number): void {
    if (this.measured.get(id) === h) return;
    this.measured.set(id, h);
    this.reboxed(id);
  }

  /** A text element's rendered size. */
  setSize(id: string, size: { w: number; h: number }): void {
    if (this.measured.get(`w:${id}`) === size.w && this.measured.get(id) === size.h) return;
    this.measured.set(`w:${id}`, size.w);
    if (size.h > 0) this.measured.set(id, size.h);
    this.reboxed(id);
  }

  private reboxed(id: string): void {
    const el = this.index.get(id);
    if (!el) return;
    this.bump([id], this.index.set(el));
  }

  /** Whether the element was changed here within the window. */
  changedLocally(id: string, windowMs = 1000): boolean {
    const at = this.localChange.get(id);
    return at !== undefined && Date.now() - at <= windowMs;
  }

  destroy(): void {
    this.destroyed = true;
    lastMeasured.set(this.doc, this.measured);
    this.glides.clear();
    this.surface.unobserveDeep(this.onChange);
    this.listeners.clear();
    this.elementListeners.clear();
    this.routeListeners.clear();
    this.idListeners.clear();
    this.orderListeners.clear();
    this.elementStamps.clear();
    this.routeStamps.clear();
  }
}
