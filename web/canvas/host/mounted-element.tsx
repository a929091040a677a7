// One mounted element of an open canvas view, following its own changes: its value and shown box, a
// connector's route, and a labelled connector's ends (its accessible label names them). A change of
// one element redraws that element and the connectors routed again with it, not the whole view.
import { memo, useCallback, useSyncExternalStore } from "react";
import { isAttached, type CanvasElement } from "../types";
import { ElementView } from "./element-view";
import { useCanvas } from "./runtime";

export interface MountedElementViewProps {
  id: string;
  rank: number;
  editing: boolean;
  live: boolean;
  erasing: boolean;
  /** A connector drawn on the drag canvas: its view keeps no path (and ignores its routing) until the drop. */
  apart: boolean;
}

/** The other elements a connector's accessible label names: its attached ends, when it has a label. */
function namedEnds(el: CanvasElement | undefined): string {
  if (el?.type !== "connector" || !el.label) return "";
  const ids: string[] = [];
  for (const end of [el.from, el.to]) if (isAttached(end)) ids.push(end.id);
  return ids.join("\n");
}

export const MountedElementView = memo(function MountedElementView({ id, rank, editing, live, erasing, apart }: MountedElementViewProps) {
  const rt = useCanvas();
  const ob = rt.observer;
  const el = ob.get(id);
  const ends = namedEnds(el);
  const subscribe = useCallback(
    (listener: () => void) => {
      const offs = [ob.subscribeElement(id, listener)];
      if (!apart) offs.push(ob.subscribePorts(id, listener));
      if (ends) for (const end of ends.split("\n")) offs.push(ob.subscribeElement(end, listener));
      return () => {
        for (const off of offs) off();
      };
    },
    [ob, id, apart, ends],
  );
  // The change counts only grow, so their sum changes whenever one of them does.
  const version = useCallback(() => {
    let v = ob.elementVersion(id) + (apart ? 0 : ob.portsVersion(id));
    if (ends) for (const end of ends.split("\n")) v += ob.elementVersion(end);
    return v;
  }, [ob, id, apart, ends]);
  useSyncExternalStore(subscribe, version);
  const rect = ob.rectOf(id);
  if (!el || !rect) return null;
  const line = el.type === "connector" && !apart;
  return (
    <ElementView
      el={el}
      rect={rect}
      rank={rank}
      editing={editing}
      geometry={line ? ob.index.geometryOf(id) : undefined}
      labelBox={line ? ob.index.labelBoxOf(id) : undefined}
      live={live}
      erasing={erasing}
    />
  );
});
