// The graph as a table: title, folder and link counts, sortable, at most
// 1000 rows.
import { useMemo, useState } from "react";
import type { GraphNode } from "@/graph/types";

export const LIST_LIMIT = 1000;

export type SortKey = "title" | "folder" | "linksIn" | "linksOut";

const COLUMNS: { key: SortKey; label: string; numeric: boolean }[] = [
  { key: "title", label: "Title", numeric: false },
  { key: "folder", label: "Folder", numeric: false },
  { key: "linksIn", label: "Links in", numeric: true },
  { key: "linksOut", label: "Links out", numeric: true },
];

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** Numbers descending first, text ascending first; ties by title then id. */
export function sortNodes(nodes: readonly GraphNode[], key: SortKey, descending: boolean): GraphNode[] {
  const sign = descending ? -1 : 1;
  return [...nodes].sort((a, b) => {
    const primary =
      key === "title" || key === "folder" ? a[key].localeCompare(b[key]) : (a[key] as number) - (b[key] as number);
    return sign * primary || a.title.localeCompare(b.title) || byText(a.id, b.id);
  });
}

export function GraphList({ nodes, onOpen }: { nodes: readonly GraphNode[]; onOpen(node: GraphNode): void }) {
  const [sort, setSort] = useState<{ key: SortKey; descending: boolean }>({ key: "linksIn", descending: true });
  const rows = useMemo(() => sortNodes(nodes, sort.key, sort.descending), [nodes, sort]);
  const shown = rows.slice(0, LIST_LIMIT);
  const choose = (key: SortKey, numeric: boolean) =>
    setSort((s) => (s.key === key ? { key, descending: !s.descending } : { key, descending: numeric }));
  return (
    <div className="min-h-0 flex-1 overflow-auto px-4 pb-6" data-testid="graph-list">
      {rows.length > LIST_LIMIT ? (
        <p className="py-2 text-sm text-muted-foreground">
          Showing the first {LIST_LIMIT} of {rows.length}. Use search or the filters to narrow it.
        </p>
      ) : null}
      <table className="w-full text-sm">
        <thead>
          <tr className="border-b border-border text-left text-muted-foreground">
            {COLUMNS.map((c) => (
              <th
                key={c.key}
                className={c.numeric ? "w-24 py-2 text-right font-medium" : "py-2 font-medium"}
                aria-sort={sort.key === c.key ? (sort.descending ? "descending" : "ascending") : "none"}
              >
                <button type="button" className="hover:text-foreground" onClick={() => choose(c.key, c.numeric)}>
                  {c.label}
                </button>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {shown.map((n) => (
            <tr key={n.id} className="border-b border-border/60" data-node-id={n.id}>
              <td className="py-1.5">
                <button type="button" className="text-left hover:underline" onClick={() => onOpen(n)}>
                  {n.title}
                </button>
              </td>
              <td className="py-1.5 text-muted-foreground">{n.folder}</td>
              <td className="py-1.5 text-right tabular-nums">{n.linksIn}</td>
              <td className="py-1.5 text-right tabular-nums">{n.linksOut}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
