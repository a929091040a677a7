// The elements of an image export, drawn read-only with the area's corner at the origin.
import { ElementView } from "./element-view";
import { CanvasContext, type CanvasRuntime } from "./runtime";
import { CanvasExporting } from "./image-view";
import type { Rect } from "../types";

export function ExportScene({ rt, ids, origin, live }: { rt: CanvasRuntime; ids: string[]; origin: Rect; live: ReadonlySet<string> }) {
  return (
    <CanvasContext.Provider value={rt}>
      <CanvasExporting.Provider value={true}>
        <div data-canvas-layer="world" className="absolute left-0 top-0" style={{ transform: `translate(${-origin.x}px, ${-origin.y}px)`, transformOrigin: "0 0", width: 0, height: 0 }}>
          {ids.map((id, rank) => {
            const el = rt.observer.get(id);
            const rect = rt.observer.rectOf(id);
            if (!el || !rect) return null;
            return (
              <ElementView
                key={id}
                el={el}
                rect={rect}
                rank={rank + 1}
                editing={false}
                geometry={el.type === "connector" ? rt.observer.index.geometryOf(id) : undefined}
                labelBox={el.type === "connector" ? rt.observer.index.labelBoxOf(id) : undefined}
                live={live.has(id)}
                erasing={false}
              />
            );
          })}
        </div>
      </CanvasExporting.Provider>
    </CanvasContext.Provider>
  );
}
