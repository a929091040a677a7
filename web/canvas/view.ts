// A reading of the stored canvas for one write: elements parsed on demand, boxes and attached connectors.
import type * as Y from "yjs";
import { surfaceCacheOf, type SurfaceCache } from "./surfaceCache";
import { elementRect } from "./geometry";
import { surfaceOf } from "./parse";
import { NO_MEASURES, type CanvasElement, type ConnectorElement, type MeasuredSizes, type Rect, type ShapeKind } from "./types";

export class SurfaceView {
  readonly surface: Y.Map<unknown>;
  readonly cache: SurfaceCache;

  constructor(
    readonly doc: Y.Doc,
    readonly measured: MeasuredSizes = NO_MEASURES,
  ) {
    this.surface = surfaceOf(doc);
    this.cache = surfaceCacheOf(doc);
  }

  get(id: string): CanvasElement | undefined {
    return this.cache.element(id);
  }

  /** Forgets what was read of an entry after writing it. */
  invalidate(id: string): void {
    this.cache.touch(id);
  }

  readonly rectOf = (id: string): Rect | undefined => {
    const el = this.get(id);
    return el ? elementRect(el, this.measured) : undefined;
  };

  readonly shapeOf = (id: string): ShapeKind | undefined => {
    const el = this.get(id);
    return el?.type === "shape" ? el.shape : undefined;
  };

  /** The valid connectors attached to an element. */
  readonly connectorsAt = (id: string): ConnectorElement[] => {
    const out: ConnectorElement[] = [];
    for (const cid of this.cache.connectorsAt(id)) {
      const c = this.get(cid);
      if (c?.type === "connector") out.push(c);
    }
    return out;
  };
}
