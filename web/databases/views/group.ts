// Grouping sorted rows into board columns or table sections.
import { STATUS_GROUPS, type Color, type Property, type SnapshotRow, type StatusGroup } from "../types";
import { collatorFor } from "./collate";
import type { QueryContext } from "./context";
import type { GroupBy } from "./record";

export const NONE_GROUP = "__none__";

export interface Group {
  key: string;
  label: string;
  rowIds: string[];
  color?: Color;
  statusGroup?: StatusGroup;
}

function optionGroups(p: Property): Group[] {
  const opts =
    p.type === "status"
      ? STATUS_GROUPS.flatMap((g) => p.options.filter((o) => (o.group ?? "todo") === g))
      : p.options;
  return [
    { key: NONE_GROUP, label: `No ${p.name}`, rowIds: [] },
    ...opts.map((o) => {
      const g: Group = { key: o.id, label: o.name, rowIds: [], color: o.color };
      if (p.type === "status") g.statusGroup = o.group ?? "todo";
      return g;
    }),
  ];
}

export function groupRows(
  rows: readonly SnapshotRow[],
  p: Property,
  settings: Pick<GroupBy, "order" | "hidden" | "hideEmpty">,
  ctx: Pick<QueryContext, "locale" | "userName">,
): Group[] {
  let groups: Group[];
  if (p.type === "checkbox") {
    const checked: Group = { key: "checked", label: "Checked", rowIds: [] };
    const unchecked: Group = { key: "unchecked", label: "Unchecked", rowIds: [] };
    for (const r of rows) (r.cells[p.id] === true ? checked : unchecked).rowIds.push(r.id);
    groups = [checked, unchecked];
  } else if (p.type === "person") {
    const none: Group = { key: NONE_GROUP, label: `No ${p.name}`, rowIds: [] };
    const byUser = new Map<string, Group>();
    for (const r of rows) {
      const v = r.cells[p.id];
      const users = Array.isArray(v) ? [...new Set(v.filter((x): x is string => typeof x === "string" && x !== ""))] : [];
      if (users.length === 0) none.rowIds.push(r.id);
      for (const u of users) {
        let g = byUser.get(u);
        if (!g) {
          g = { key: u, label: ctx.userName?.(u) ?? u, rowIds: [] };
          byUser.set(u, g);
        }
        g.rowIds.push(r.id);
      }
    }
    const collator = collatorFor(ctx.locale || "en-US");
    const people = [...byUser.values()].sort(
      (a, b) => collator.compare(a.label, b.label) || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0),
    );
    groups = [none, ...people];
  } else {
    groups = optionGroups(p);
    const byKey = new Map(groups.map((g) => [g.key, g]));
    const none = groups[0];
    for (const r of rows) {
      const v = r.cells[p.id];
      const g = typeof v === "string" ? byKey.get(v) : undefined;
      (g && g !== none ? g : none).rowIds.push(r.id);
    }
  }
  if (settings.order && settings.order.length) {
    const rank = new Map<string, number>();
    settings.order.forEach((k, i) => {
      if (!rank.has(k)) rank.set(k, i);
    });
    const named = groups.filter((g) => rank.has(g.key)).sort((a, b) => rank.get(a.key)! - rank.get(b.key)!);
    groups = [...named, ...groups.filter((g) => !rank.has(g.key))];
  }
  if (settings.hidden && settings.hidden.length) {
    const hidden = new Set(settings.hidden);
    groups = groups.filter((g) => !hidden.has(g.key));
  }
  if (settings.hideEmpty) groups = groups.filter((g) => g.rowIds.length > 0);
  return groups;
}
