// The entries of the node menu by kind of node and surface, with the
// read-only rules. Views render them as a dropdown or a context menu.
import type * as Y from "yjs";
import { archiveTarget, getNode, isDatabaseRow, listNodes, readSettings, type IndexNode } from "@/content/index-doc";
import { isFavorite, isPinned } from "@/content/user-doc";
import { BLOCK_COLORS, isHexColor, lucideIconValue, parseIconValue } from "@/app/kit/icon-value";
import type { ReadOnlyReason } from "@/app/workspace-access";
import type { TreeActions } from "@/app/tree/types";
import type { ExportTarget } from "@/content/export/export-markdown";

export interface MenuEntry {
  /** Stable key and the text shown. */
  label: string;
  run(): void;
  destructive?: boolean;
  /** Why the entry is disabled; shown as its tooltip. */
  disabled?: string;
  /** A check entry's state. */
  checked?: boolean;
  /** A colour swatch drawn before the label. */
  swatch?: string;
  submenu?: MenuEntry[];
}

export type MenuSurface = "sidebar" | "page";

export interface NodeMenuContext {
  node: IndexNode;
  surface: MenuSurface;
  actions: TreeActions;
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  narrow: boolean;
  access: { readOnly: boolean; reason: ReadOnlyReason | null };
  /** The notice text of the read-only reason. */
  readOnlyText: string | null;
  onRename?: () => void;
  /** Opens the move dialog for the node. */
  moveTo(id: string): void;
  saveAsTemplate(id: string): void;
  /** Saves a database row as a row template of its database. */
  saveRowAsTemplate?(id: string): void;
  /** Opens the "Custom color" dialog. */
  customColor(id: string): void;
  /** On the page surface: the mode the address shows, and how to show another without storing it. */
  shownMode?: "page" | "canvas";
  showMode?(mode: "page" | "canvas"): void;
  /** The encryption entries of the node (absent where encryption is not offered). */
  encryption?(node: IndexNode): MenuEntry[];
  /** Starts an export of the node (absent where exports cannot run). */
  exportNode?(target: ExportTarget): void;
}

const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/** The custom hex colours most used by the workspace's symbol icons, most frequent first. */
export function usedCustomColors(indexDoc: Y.Doc, limit = 8): string[] {
  const counts = new Map<string, number>();
  for (const n of listNodes(indexDoc)) {
    const icon = parseIconValue(n.icon);
    if (icon.kind === "lucide" && isHexColor(icon.color)) counts.set(icon.color, (counts.get(icon.color) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0])).slice(0, limit).map(([c]) => c);
}

/** The "Color" submenu of a folder. */
export function colorEntries(node: IndexNode, indexDoc: Y.Doc, actions: TreeActions, customColor: (id: string) => void): MenuEntry[] {
  const icon = parseIconValue(node.icon);
  const name = icon.kind === "lucide" ? icon.name : "folder";
  const current = icon.kind === "lucide" ? icon.color : "default";
  const apply = (color: string) => {
    // The plain folder symbol in the default colour is no icon at all.
    if (color === "default" && name === "folder") actions.setIcon(node.id, null);
    else actions.setIcon(node.id, lucideIconValue(name, color));
  };
  const customs = usedCustomColors(indexDoc);
  if (isHexColor(current) && !customs.includes(current)) customs.push(current);
  return [
    ...["default", ...BLOCK_COLORS].map((c) => ({ label: capitalise(c), swatch: c, checked: current === c, run: () => apply(c) })),
    ...customs.map((c) => ({ label: c, swatch: c, checked: current === c, run: () => apply(c) })),
    { label: "Custom…", run: () => customColor(node.id) },
  ];
}

export const COLOR_DISABLED = "Colors apply to symbol icons";

export function nodeMenuEntries(ctx: NodeMenuContext): MenuEntry[][] {
  const { node, actions, indexDoc, userDoc, surface } = ctx;
  const id = node.id;
  const favorite: MenuEntry = {
    label: isFavorite(userDoc, id) ? "Remove from favorites" : "Add to favorites",
    run: () => actions.toggleFavorite(id),
  };
  const pin: MenuEntry | null = ctx.narrow
    ? null
    : { label: isPinned(userDoc, id) ? "Unpin from bottom bar" : "Pin to bottom bar", run: () => actions.togglePin(id) };
  const rename: MenuEntry | null = ctx.onRename ? { label: "Rename", run: ctx.onRename } : null;
  const moveTo: MenuEntry = { label: "Move to…", run: () => ctx.moveTo(id) };
  const copyLink: MenuEntry = { label: "Copy link", run: () => void actions.copyLink(id) };
  const trash: MenuEntry = { label: "Move to trash", destructive: true, run: () => actions.trash(id) };
  const archive: MenuEntry | null =
    node.archivedFrom !== undefined
      ? { label: "Unarchive", run: () => actions.unarchive(id) }
      : archiveTarget(indexDoc) !== null && archiveTarget(indexDoc) !== id
        ? { label: "Archive", run: () => actions.archive(id) }
        : null;
  const mode = surface === "page" ? (ctx.shownMode ?? node.mode ?? "page") : (node.mode ?? "page");
  const canStoreMode = !ctx.access.readOnly && getNode(indexDoc, id) !== null && node.trashedAt === undefined;
  const openAs: MenuEntry = {
    label: mode === "canvas" ? "Open as page" : "Open as canvas",
    run: () => {
      const next = mode === "canvas" ? "page" : "canvas";
      if (surface === "page" && !canStoreMode && ctx.showMode) ctx.showMode(next);
      else actions.setPageMode(id, next === "canvas" ? "canvas" : null);
    },
  };
  const row = isDatabaseRow(indexDoc, id);
  const template: MenuEntry | null =
    node.encrypted || (row && !ctx.saveRowAsTemplate)
      ? null
      : { label: "Save as template", run: () => (row ? ctx.saveRowAsTemplate!(id) : ctx.saveAsTemplate(id)) };
  const exportEntry = (label: string, target: ExportTarget): MenuEntry | null =>
    ctx.exportNode ? { label, run: () => ctx.exportNode!(target) } : null;
  const exports: (MenuEntry | null)[] =
    node.kind === "folder"
      ? [exportEntry("Export folder", { kind: "folder", folderId: id })]
      : node.kind === "database"
        ? [
            exportEntry("Export as CSV", { kind: "database", databaseId: id, mode: "csv" }),
            exportEntry("Export as Markdown & CSV", { kind: "database", databaseId: id, mode: "bundle" }),
          ]
        : [exportEntry("Export as Markdown", { kind: "page", pageId: id })];

  let groups: (MenuEntry | null)[][];
  if (node.kind === "folder") {
    const settings = readSettings(indexDoc);
    const icon = parseIconValue(node.icon);
    groups = [
      [
        { label: "New page", run: () => void actions.newPage(id) },
        { label: "New canvas", run: () => void actions.createCanvasUnder(id) },
        { label: "New database", run: () => void actions.newDatabase(id) },
        { label: "New folder", run: () => void actions.newFolder(id) },
      ],
      [
        favorite,
        pin,
        rename,
        settings.inboxFolderId === id
          ? { label: "Unset as Inbox", run: () => actions.setRole("inbox", null) }
          : { label: "Set as Inbox", run: () => actions.setRole("inbox", id) },
        settings.archiveFolderId === id
          ? { label: "Unset as Archive", run: () => actions.setRole("archive", null) }
          : { label: "Set as Archive", run: () => actions.setRole("archive", id) },
        {
          label: "Color",
          run: () => {},
          submenu: colorEntries(node, indexDoc, actions, ctx.customColor),
          ...(icon.kind === "emoji" || icon.kind === "blob" ? { disabled: COLOR_DISABLED } : {}),
        },
        moveTo,
        ...exports,
      ],
      [trash],
    ];
  } else if (node.kind === "database") {
    groups = [[surface === "sidebar" ? rename : null, favorite, pin], [moveTo, archive, copyLink, ...exports], [trash]];
  } else if (surface === "sidebar") {
    groups = [
      [
        { label: "New page inside", run: () => void actions.newPage(id) },
        { label: "New canvas inside", run: () => void actions.createCanvasUnder(id) },
        { label: "New database inside", run: () => void actions.newDatabase(id) },
        rename,
        openAs,
        { label: "Duplicate", run: () => void actions.duplicate(id) },
        template,
        favorite,
        pin,
      ],
      [moveTo, archive, copyLink, ...exports],
      [trash],
    ];
  } else {
    groups = [
      [
        { label: "Full width", checked: !!node.fullWidth, run: () => actions.setFullWidth(id, !node.fullWidth) },
        openAs,
        template,
        favorite,
        pin,
      ],
      [moveTo, archive, copyLink, ...exports],
      [trash],
    ];
  }

  // Encryption decides its own read-only rule.
  const encryption = node.kind === "folder" ? [] : (ctx.encryption?.(node) ?? []);
  if (encryption.length) groups.splice(groups.length - 1, 0, encryption);
  const open = new Set<MenuEntry | null>([copyLink, ...exports, ...encryption]);
  if (ctx.access.reason === "viewer") [favorite, pin].forEach((e) => open.add(e));
  if (surface === "page") open.add(openAs);
  return groups
    .map((g) =>
      g
        .filter((e): e is MenuEntry => e !== null)
        .map((e) => (ctx.access.readOnly && !open.has(e) ? { ...e, disabled: ctx.readOnlyText ?? "Read-only", submenu: undefined } : e)),
    )
    .filter((g) => g.length > 0);
}
