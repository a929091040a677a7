// The cells a row made inside a group starts with: the group's value.
import type { Property } from "../types";
import { NONE_GROUP, type Group } from "../views/group";
import type { View } from "../views/record";

export function groupCells(props: readonly Property[], view: View, group: Pick<Group, "key">, _userId?: string): Record<string, unknown> | undefined {
  const p = view.groupBy ? props.find((q) => q.id === view.groupBy!.propId) : undefined;
  if (!p || group.key === NONE_GROUP) return undefined;
  switch (p.type) {
    case "select":
    case "status":
      return { [p.id]: group.key };
    case "person":
      return { [p.id]: [group.key] };
    case "checkbox":
      return group.key === "checked" ? { [p.id]: true } : undefined;
    default:
      return undefined;
  }
}
