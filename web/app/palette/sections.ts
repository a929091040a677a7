// The palette's list for a query: recent pages, matching pages, content hits
// and actions, in sections. Shared by the palette dialog and the search screen.
import type { IndexNode } from "@/content/index-doc";
import { matchesTokens, normaliseText, queryTokens } from "@/app/palette/text-match";

export interface ContentHit {
  pageId: string;
  blockId: string | null;
  title: string;
  snippet: string;
  ranges: [number, number][];
}

export interface PaletteCommand {
  id: string;
  name: string;
  /** The shortcut whose keys are shown beside the command. */
  shortcut?: string;
  /** Only offered while a page is open. */
  pageOnly?: boolean;
}

export interface PaletteTemplate {
  id: string;
  name: string;
}

/** A database row found by its row key (for example NV-12). */
export interface RowKeyMatch {
  rowId: string;
  dbTitle: string;
  key: string;
}

export type PaletteItem =
  | { kind: "page"; value: string; node: IndexNode; path: string }
  | { kind: "row-key"; value: string; node: IndexNode; path: string; key: string }
  | { kind: "content"; value: string; node: IndexNode; path: string; hit: ContentHit }
  | { kind: "action"; value: string; command: PaletteCommand; reason?: string }
  | { kind: "template"; value: string; template: PaletteTemplate; name: string; reason?: string };

export type SectionId = "recent" | "go-to" | "pages" | "content" | "actions";

export interface PaletteSection {
  id: SectionId;
  title: string;
  items: PaletteItem[];
}

export interface SectionInput {
  query: string;
  /** Every node of the workspace. */
  nodes: readonly IndexNode[];
  node(id: string): IndexNode | undefined;
  inTrash(id: string): boolean;
  pathOf(id: string): string;
  /** The display title: the journal date for journal pages, else the title or "Untitled". */
  titleOf(node: IndexNode): string;
  recentIds: readonly string[];
  /** Rows whose row key is the query. */
  rowKeys?: readonly RowKeyMatch[];
  /** The content search's hits, or null while none has answered. */
  hits: readonly ContentHit[] | null;
  commands: readonly PaletteCommand[];
  pageOpen: boolean;
  templates: readonly PaletteTemplate[];
  /** Why templates cannot be used now (read-only), if so. */
  templateReason?: string;
}

export const RECENT_LIMIT = 7;
export const PAGES_LIMIT = 8;

const listed = (input: SectionInput, n: IndexNode | undefined): n is IndexNode =>
  n !== undefined && n.kind !== "folder" && !input.inTrash(n.id);

export function paletteSections(input: SectionInput): PaletteSection[] {
  const query = input.query.trim();
  const tokens = queryTokens(query);
  const sections: PaletteSection[] = [];

  if (tokens.length === 0) {
    const recent = input.recentIds
      .map((id) => input.node(id))
      .filter((n) => listed(input, n))
      .slice(0, RECENT_LIMIT)
      .map((n): PaletteItem => ({ kind: "page", value: `recent:${n.id}`, node: n, path: input.pathOf(n.id) }));
    sections.push({ id: "recent", title: "Recent", items: recent });
  } else {
    const goTo: PaletteItem[] = [];
    for (const match of input.rowKeys ?? []) {
      const node = input.node(match.rowId);
      if (!listed(input, node)) continue;
      goTo.push({ kind: "row-key", value: `row-key:${node.id}`, node, path: match.dbTitle, key: match.key });
    }
    sections.push({ id: "go-to", title: "Go to", items: goTo });

    const first = tokens[0];
    const pages = input.nodes
      .filter((n) => listed(input, n) && matchesTokens(input.titleOf(n), tokens))
      .map((n) => ({ n, leads: normaliseText(input.titleOf(n)).startsWith(first) }))
      .sort((a, b) => Number(b.leads) - Number(a.leads) || b.n.updatedAt - a.n.updatedAt || (a.n.id < b.n.id ? -1 : a.n.id > b.n.id ? 1 : 0))
      .slice(0, PAGES_LIMIT)
      .map(({ n }): PaletteItem => ({ kind: "page", value: `page:${n.id}`, node: n, path: input.pathOf(n.id) }));
    sections.push({ id: "pages", title: "Pages", items: pages });

    const content: PaletteItem[] = [];
    for (const hit of input.hits ?? []) {
      if (!hit.blockId) continue;
      const node = input.node(hit.pageId);
      if (!node || input.inTrash(node.id)) continue;
      content.push({ kind: "content", value: `hit:${hit.pageId}:${hit.blockId}`, node, path: input.pathOf(node.id), hit });
    }
    sections.push({ id: "content", title: "Content", items: content });
  }

  const actions: PaletteItem[] = input.commands
    .filter((c) => (!c.pageOnly || input.pageOpen) && matchesTokens(c.name, tokens))
    .map((command) => ({ kind: "action", value: `action:${command.id}`, command }));
  for (const template of input.templates) {
    const name = `New from template: ${template.name || "Untitled template"}`;
    if (!matchesTokens(name, tokens)) continue;
    actions.push({ kind: "template", value: `template:${template.id}`, template, name, reason: input.templateReason });
  }
  sections.push({ id: "actions", title: "Actions", items: actions });
  return sections.filter((s) => s.items.length > 0);
}

/** The selection after the list changed: kept while it is listed, else the first item. */
export function keepSelection(sections: readonly PaletteSection[], selected: string | null): string | null {
  const values = sections.flatMap((s) => s.items.map((i) => i.value));
  return selected !== null && values.includes(selected) ? selected : (values[0] ?? null);
}

/** The address of a node (and a content hit's place in it) as a path with search and fragment. */
export function itemAddress(workspaceId: string, item: Extract<PaletteItem, { kind: "page" | "row-key" | "content" }>): string {
  const base = `/w/${workspaceId}/${item.node.kind === "database" ? "d" : "p"}/${item.node.id}`;
  if (item.kind !== "content" || !item.hit.blockId) return base;
  const ref = item.hit.blockId;
  return ref.startsWith("canvas:") ? `${base}?mode=canvas#${ref}` : `${base}#block-${ref}`;
}
