// The column list of a view: one entry per property.
import { compareKeys } from "@/content/order";
import type { Property } from "../types";
import type { View } from "./record";

export interface Column {
  propId: string;
  visible: boolean;
  order: string;
  width?: number;
}

export function viewColumns(props: readonly Property[], view: Pick<View, "columns">): Column[] {
  const out: Column[] = props.map((p) => {
    const entry = view.columns[p.id];
    const col: Column = {
      propId: p.id,
      visible: p.type === "title" ? true : (entry?.visible ?? true),
      order: entry?.order ?? p.order,
    };
    if (entry?.width !== undefined) col.width = entry.width;
    return col;
  });
  return out.sort((a, b) => compareKeys(a.order, b.order) || compareKeys(a.propId, b.propId));
}
