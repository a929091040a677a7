// View settings a reader who may not write changes for themself: kept in
// memory per view while the database is open and laid over the stored view.
import type { Filter, GroupBy, Sort, View } from "./record";

export interface ViewOverride {
  filter?: Filter | null;
  sorts?: Sort[] | null;
  groupBy?: GroupBy | null;
}

export interface ViewOverrides {
  set(viewId: string, change: ViewOverride): void;
  clear(viewId?: string): void;
  /** The view with this reader's changes applied (the same object when there are none). */
  apply(view: View): View;
}

export function createViewOverrides(): ViewOverrides {
  const byView = new Map<string, ViewOverride>();
  return {
    set(viewId, change) {
      byView.set(viewId, { ...byView.get(viewId), ...change });
    },
    clear(viewId) {
      if (viewId === undefined) byView.clear();
      else byView.delete(viewId);
    },
    apply(view) {
      const o = byView.get(view.id);
      if (!o) return view;
      const out: View = { ...view };
      if ("filter" in o) {
        if (o.filter) out.filter = o.filter;
        else delete out.filter;
      }
      if ("sorts" in o) out.sorts = o.sorts ?? [];
      if ("groupBy" in o) {
        if (o.groupBy) out.groupBy = o.groupBy;
        else delete out.groupBy;
      }
      return out;
    },
  };
}
