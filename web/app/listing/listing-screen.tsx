// The workspace route: "All pages", the inbox or one folder, as a list or as
// cards, filtered, grouped and sorted.
import { useDeferredValue, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useSearch } from "@tanstack/react-router";
import { useVirtualizer } from "@tanstack/react-virtual";
import { FileStack, FolderPlus, Inbox, LayoutGrid, List, Lock, MoreHorizontal, Plus } from "lucide-react";
import { getNode, isInTrash, nodeTextPath, nodeTitle, readSettings, type IndexNode } from "@/content/index-doc";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { Input } from "@/app/kit/input";
import { useMediaQuery } from "@/app/kit/observable";
import { parseIconValue } from "@/app/kit/icon-value";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuTrigger,
} from "@/app/kit/dropdown-menu";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { IconPicker } from "@/app/kit/icon-picker/icon-picker";
import { formatRelativeTime } from "@/app/format/relative-time";
import { useWorkspace } from "@/app/workspace-provider";
import { disabledFor } from "@/app/workspace-access";
import { useIndexNodes } from "@/app/shell/use-index-view";
import { useOptionalShell } from "@/app/shell/shell-context";
import { TopBar } from "@/app/shell/top-bar";
import { CoverFill } from "@/app/page/cover-banner";
import { Breadcrumb } from "@/app/sidebar/breadcrumb";
import { FavoriteButton } from "@/app/sidebar/favorite-button";
import { NodeIcon } from "@/app/sidebar/node-icon";
import { NodeContextMenu, NodeDropdownEntries } from "@/app/sidebar/node-menu";
import { PinButton } from "@/app/sidebar/pin-button";
import { RenameField } from "@/app/sidebar/tree-row";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";
import type { TreeActions } from "@/app/tree/types";
import {
  folderCounts,
  itemType,
  ITEM_TYPES,
  listingGroups,
  TYPE_LABELS,
  type ItemType,
  type ListingGroupOut,
  type ListingView,
} from "./listing-model";
import { useListingView } from "./use-listing-view";
import { CreatorAvatar, CreatorsContext, useCreators } from "./creators";

const locale = () => (typeof navigator !== "undefined" ? navigator.language : undefined);
const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

type Row =
  | { kind: "heading"; key: string; label: string; count: number }
  | { kind: "item"; key: string; node: IndexNode }
  | { kind: "cards"; key: string; nodes: IndexNode[]; folders: boolean };

function rowsOf(groups: ListingGroupOut[], layout: ListingView["layout"], columns: number): Row[] {
  const rows: Row[] = [];
  for (const g of groups) {
    if (g.label) rows.push({ kind: "heading", key: `h:${g.label}`, label: g.label, count: g.count });
    for (const run of g.runs) {
      if (layout === "list") for (const n of run) rows.push({ kind: "item", key: n.id, node: n });
      else
        for (let i = 0; i < run.length; i += columns)
          rows.push({ kind: "cards", key: `c:${run[i].id}`, nodes: run.slice(i, i + columns), folders: run[0].kind === "folder" });
    }
  }
  return rows;
}

const ESTIMATES = { heading: 36, item: 45, folderCards: 156, cards: 260 };

function MoreButton({ node, actions, onRename }: { node: IndexNode; actions: TreeActions; onRename(): void }) {
  const [open, setOpen] = useState(false);
  const title = nodeTitle(node, locale());
  return (
    <DropdownMenu open={open} onOpenChange={setOpen}>
      <DropdownMenuTrigger asChild>
        <button
          type="button"
          aria-label={`More actions for ${title}`}
          className={cn(
            "inline-flex size-7 shrink-0 items-center justify-center rounded-md text-muted-foreground hover:bg-active focus-visible:opacity-100 group-hover/item:opacity-100",
            open ? "opacity-100" : "opacity-0",
          )}
          onClick={(e) => e.stopPropagation()}
        >
          <MoreHorizontal className="size-4" />
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" onClick={(e) => e.stopPropagation()}>
        <NodeDropdownEntries node={node} actions={actions} surface="sidebar" onRename={onRename} />
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

interface ItemProps {
  node: IndexNode;
  allPages: boolean;
  counts: Map<string, number>;
  actions: TreeActions;
  renaming: boolean;
  setRenaming(id: string | null): void;
}

function ItemTitle({ node, renaming, actions, setRenaming, className }: Omit<ItemProps, "allPages" | "counts"> & { className?: string }) {
  if (renaming) return <RenameField node={node} actions={actions} onDone={() => setRenaming(null)} />;
  const untitled = !node.title && !node.journalDate;
  return <span className={cn("min-w-0 truncate", untitled && "text-muted-foreground", className)}>{nodeTitle(node, locale())}</span>;
}

function ListRow(props: ItemProps) {
  const { node, actions } = props;
  const { indexDoc } = useWorkspace();
  const detail = node.kind === "folder" ? plural(props.counts.get(node.id) ?? 0, "item", "items") : props.allPages ? nodeTextPath(indexDoc, node.id) : "";
  return (
    <NodeContextMenu node={node} actions={actions} surface="sidebar" onRename={() => props.setRenaming(node.id)}>
      <div
        role="listitem"
        data-item-id={node.id}
        className="group/item flex h-[45px] cursor-pointer items-center gap-3 rounded-lg px-3 hover:bg-hover"
        onClick={() => !props.renaming && actions.openNode(node.id)}
      >
        <NodeIcon node={node} size={18} />
        <div className="flex min-w-0 flex-1 items-baseline gap-2 text-sm">
          <ItemTitle {...props} className="font-medium" />
          {detail ? <span className="min-w-0 truncate text-xs text-muted-foreground">{detail}</span> : null}
        </div>
        <span className="shrink-0 text-xs text-muted-foreground">{formatRelativeTime(node.updatedAt, Date.now(), locale())}</span>
        <MoreButton node={node} actions={actions} onRename={() => props.setRenaming(node.id)} />
      </div>
    </NodeContextMenu>
  );
}

const TINTS: Record<string, string> = {};
function folderTint(node: IndexNode): string {
  const icon = parseIconValue(node.icon);
  if (icon.kind !== "lucide" || icon.color === "default") return "var(--muted-foreground)";
  return icon.color.startsWith("#") ? icon.color : (TINTS[icon.color] ?? `var(--block-${icon.color}-text, ${icon.color})`);
}

function FolderCard(props: ItemProps) {
  const { node, actions } = props;
  const date = new Intl.DateTimeFormat(locale(), { month: "short", day: "numeric" }).format(new Date(node.updatedAt));
  return (
    <NodeContextMenu node={node} actions={actions} surface="sidebar" onRename={() => props.setRenaming(node.id)}>
      <div
        role="listitem"
        data-item-id={node.id}
        className="group/item relative mt-3 flex h-[132px] cursor-pointer flex-col rounded-xl rounded-tl-none border p-3 hover:shadow-sm"
        style={{ borderColor: `color-mix(in srgb, ${folderTint(node)} 35%, transparent)`, background: `color-mix(in srgb, ${folderTint(node)} 8%, transparent)` }}
        onClick={() => !props.renaming && actions.openNode(node.id)}
      >
        <span aria-hidden className="absolute -top-3 left-[-1px] h-3 w-16 rounded-t-md border border-b-0" style={{ borderColor: "inherit", background: "inherit" }} />
        <div className="flex items-start justify-between">
          <NodeIcon node={node} size={24} />
          <MoreButton node={node} actions={actions} onRename={() => props.setRenaming(node.id)} />
        </div>
        <div className="mt-auto min-w-0 text-sm font-medium">
          <ItemTitle {...props} className="line-clamp-2 whitespace-normal" />
        </div>
        <div className="mt-1 flex items-center gap-2 text-xs text-muted-foreground">
          <span className="min-w-0 flex-1 truncate">
            {plural(props.counts.get(node.id) ?? 0, "item", "items")} · {date}
          </span>
          <CreatorAvatar userId={node.createdBy} />
        </div>
      </div>
    </NodeContextMenu>
  );
}

const BADGES: Record<ItemType, string> = { page: "Page", database: "Database", canvas: "Canvas", folder: "Folder" };

function NodeCard(props: ItemProps & { rows?: number; aiBadge: boolean }) {
  const { node, actions } = props;
  const type = itemType(node);
  return (
    <NodeContextMenu node={node} actions={actions} surface="sidebar" onRename={() => props.setRenaming(node.id)}>
      <div
        role="listitem"
        data-item-id={node.id}
        className="group/item flex h-[244px] cursor-pointer flex-col overflow-hidden rounded-xl border border-border bg-card hover:shadow-sm"
        onClick={() => !props.renaming && actions.openNode(node.id)}
      >
        <div className="relative flex h-32 shrink-0 items-center justify-center bg-muted">
          {node.cover && !node.encrypted ? <CoverFill cover={node.cover} className="absolute inset-0" /> : null}
          {node.encrypted ? <Lock className="size-8 text-muted-foreground" /> : node.cover ? null : <NodeIcon node={node} size={40} />}
          <span className="absolute top-2 left-2 rounded-md bg-background/90 px-1.5 py-0.5 text-[11px] font-medium">{BADGES[type]}</span>
          <span className="absolute top-1 right-1">
            <MoreButton node={node} actions={actions} onRename={() => props.setRenaming(node.id)} />
          </span>
        </div>
        <div className="flex min-h-0 flex-1 flex-col p-3">
          <div className="text-xs text-muted-foreground">
            {formatRelativeTime(node.updatedAt, Date.now(), locale())}
            {type === "database" && props.rows !== undefined ? ` · ${plural(props.rows, "row", "rows")}` : null}
          </div>
          <div className="mt-1 min-w-0 text-sm font-medium">
            <ItemTitle {...props} className="line-clamp-2 whitespace-normal" />
          </div>
          <div className="mt-auto flex items-center gap-2">
            <CreatorAvatar userId={node.createdBy} />
            <span className="flex-1" />
            {props.aiBadge && node.origin?.by === "ai" && !node.origin.reviewed ? (
              <span title="Written by AI, not reviewed yet" className="rounded-md bg-primary/10 px-1.5 py-0.5 text-[11px] font-medium text-primary">
                AI
              </span>
            ) : null}
          </div>
        </div>
      </div>
    </NodeContextMenu>
  );
}

function Toolbar(props: {
  allPages: boolean;
  text: string;
  setText(t: string): void;
  types: ItemType[];
  setTypes(t: ItemType[]): void;
  view: ListingView;
  setView(v: Partial<ListingView>): void;
}) {
  const { view, setView, types, setTypes } = props;
  const shown = props.allPages ? ITEM_TYPES.filter((t) => t !== "folder") : ITEM_TYPES;
  const toggle = (t: ItemType) => setTypes(types.includes(t) ? types.filter((x) => x !== t) : [...types, t]);
  const chip = (on: boolean) =>
    cn("h-7 rounded-md border px-2 text-xs", on ? "border-primary bg-primary/10 text-foreground" : "border-border text-muted-foreground hover:bg-hover");
  return (
    <div className="flex flex-wrap items-center gap-2">
      <Input aria-label="Filter by title" placeholder="Filter by title" value={props.text} onChange={(e) => props.setText(e.target.value)} className="h-8 w-48" />
      <div role="group" aria-label="Filter by type" className="flex items-center gap-1">
        <button type="button" aria-pressed={types.length === 0} className={chip(types.length === 0)} onClick={() => setTypes([])}>
          All
        </button>
        {shown.map((t) => (
          <button key={t} type="button" aria-pressed={types.includes(t)} className={chip(types.includes(t))} onClick={() => toggle(t)}>
            {TYPE_LABELS[t]}
          </button>
        ))}
      </div>
      <div className="ml-auto flex items-center gap-1">
        <Choice
          label="Group items"
          value={view.group}
          options={[["none", "No grouping"], ["type", "Type"], ["date", "Date"]]}
          onChange={(group) => setView({ group: group as ListingView["group"] })}
        />
        <Choice
          label="Sort pages"
          value={view.sort}
          options={[["updated", "Last updated"], ["created", "Date created"], ["title", "Title"]]}
          onChange={(sort) => setView({ sort: sort as ListingView["sort"] })}
        />
        <Button variant="ghost" size="icon" aria-label="List view" aria-pressed={view.layout === "list"} onClick={() => setView({ layout: "list" })}>
          <List />
        </Button>
        <Button variant="ghost" size="icon" aria-label="Cards view" aria-pressed={view.layout === "cards"} onClick={() => setView({ layout: "cards" })}>
          <LayoutGrid />
        </Button>
      </div>
    </div>
  );
}

function Choice({ label, value, options, onChange }: { label: string; value: string; options: [string, string][]; onChange(v: string): void }) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="sm" aria-label={label}>
          {options.find(([v]) => v === value)?.[1]}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        <DropdownMenuRadioGroup value={value} onValueChange={onChange}>
          {options.map(([v, text]) => (
            <DropdownMenuRadioItem key={v} value={v}>
              {text}
            </DropdownMenuRadioItem>
          ))}
        </DropdownMenuRadioGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

function FolderIconButton({ node, actions }: { node: IndexNode; actions: TreeActions }) {
  const [open, setOpen] = useState(false);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button type="button" aria-label="Change icon" className="rounded-md p-1 hover:bg-hover">
          <NodeIcon node={node} size={28} />
        </button>
      </PopoverTrigger>
      <PopoverContent align="start" className="w-auto p-0">
        <IconPicker
          value={node.icon ?? null}
          onPick={(icon) => {
            actions.setIcon(node.id, icon);
            setOpen(false);
          }}
        />
      </PopoverContent>
    </Popover>
  );
}

export function FolderListing() {
  const { workspaceId, indexDoc, access, userDoc } = useWorkspace();
  const shell = useOptionalShell();
  const actions = useSidebarActions();
  const search = useSearch({ strict: false }) as { folder?: string };
  const nodes = useIndexNodes(indexDoc);
  const folderNode = search.folder ? getNode(indexDoc, search.folder) : null;
  const folder = folderNode && folderNode.kind === "folder" && !isInTrash(indexDoc, folderNode.id) ? folderNode : null;
  const folderId = folder?.id ?? null;
  const allPages = folderId === null;
  const inbox = folderId !== null && readSettings(indexDoc).inboxFolderId === folderId;
  const [view, setView] = useListingView(workspaceId, folderId);
  const [text, setText] = useState("");
  const [types, setTypes] = useState<ItemType[]>([]);
  const deferredText = useDeferredValue(text);
  const [renaming, setRenaming] = useState<string | null>(null);
  const creators = useCreators();
  useEffect(() => {
    setText("");
    setTypes([]);
  }, [folderId]);

  const wide = useMediaQuery("(min-width: 64rem)");
  const wider = useMediaQuery("(min-width: 80rem)");
  const columns = wider ? 4 : wide ? 3 : 2;
  const groups = useMemo(
    () => listingGroups(indexDoc, folderId, view, { types, text: deferredText }, { locale: locale() }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [indexDoc, folderId, view, types, deferredText, nodes],
  );
  const counts = useMemo(() => folderCounts(indexDoc), [indexDoc, nodes]); // eslint-disable-line react-hooks/exhaustive-deps
  const rows = useMemo(() => rowsOf(groups, view.layout, columns), [groups, view.layout, columns]);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const virtual = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: (i) => {
      const r = rows[i];
      return r.kind === "heading" ? ESTIMATES.heading : r.kind === "item" ? ESTIMATES.item : r.folders ? ESTIMATES.folderCards : ESTIMATES.cards;
    },
    getItemKey: (i) => rows[i].key,
    overscan: 8,
  });
  const aiBadge = (userDoc.getMap("state").get("aiReviewBanner") as boolean | undefined) !== false;

  const filtered = text.trim() !== "" || types.length > 0;
  const locked = disabledFor(access.readOnly ? access.reason : null);
  const title = allPages ? "All pages" : inbox ? "Inbox" : folder!.title || "Untitled";
  const description = allPages ? "Every page in this workspace." : inbox ? "Quick captures waiting to be sorted." : "Everything directly inside this folder.";
  let icon: ReactNode = <FileStack className="size-7" />;
  if (folder) icon = access.readOnly ? <NodeIcon node={folder} size={28} /> : <FolderIconButton node={folder} actions={actions} />;
  else if (inbox) icon = <Inbox className="size-7" />;

  const item = (node: IndexNode) => ({ node, allPages, counts, actions, renaming: renaming === node.id, setRenaming });
  return (
    <CreatorsContext.Provider value={creators}>
    <div className="flex h-full min-h-0 flex-col" data-testid="folder-listing" data-folder-id={folderId ?? "all"}>
      <TopBar
        title={folder ? <Breadcrumb nodeId={folder.id} /> : undefined}
        actions={
          folder ? (
            <>
              <FavoriteButton nodeId={folder.id} />
              {shell?.isMobile ? null : <PinButton nodeId={folder.id} />}
            </>
          ) : undefined
        }
      />
      <div ref={scrollRef} className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto w-full max-w-5xl px-6 pt-8 pb-16 max-md:px-4 max-md:pb-28">
          <header className="mb-5 flex items-start gap-4">
            <div className="flex min-w-0 flex-1 items-start gap-3">
              <div className="mt-1 shrink-0 leading-none">{icon}</div>
              <div className="min-w-0">
                <h1 className="truncate text-[28px] leading-tight font-semibold tracking-tight">{title}</h1>
                <p className="mt-1 text-sm text-muted-foreground">{description}</p>
              </div>
            </div>
            <div className="flex shrink-0 items-center gap-2">
              {folder ? (
                <Button variant="secondary" {...locked} onClick={() => actions.newFolder(folder.id)}>
                  <FolderPlus /> New folder
                </Button>
              ) : null}
              <Button {...locked} onClick={() => actions.newPage(folder ? folder.id : undefined)}>
                <Plus /> New page
              </Button>
            </div>
          </header>
          <div className="mb-4">
            <Toolbar allPages={allPages} text={text} setText={setText} types={types} setTypes={setTypes} view={view} setView={setView} />
          </div>
          {rows.length === 0 ? (
            <div className="py-16 text-center text-sm text-muted-foreground">
              {filtered ? (
                <>
                  <p>No items match these filters.</p>
                  <Button
                    variant="secondary"
                    size="sm"
                    className="mt-3"
                    onClick={() => {
                      setText("");
                      setTypes([]);
                    }}
                  >
                    Clear filters
                  </Button>
                </>
              ) : allPages ? (
                "No pages yet. Create one with New page."
              ) : (
                "Nothing in this folder yet. Create a page with New page."
              )}
            </div>
          ) : (
            <div role="list" aria-label={title} className="relative" style={{ height: virtual.getTotalSize() }}>
              {virtual.getVirtualItems().map((v) => {
                const row = rows[v.index];
                return (
                  <div key={v.key} data-index={v.index} ref={virtual.measureElement} className="absolute inset-x-0" style={{ top: v.start }}>
                    {row.kind === "heading" ? (
                      <h2 className="flex h-9 items-end gap-2 px-3 pb-1.5 text-xs font-medium text-muted-foreground">
                        {row.label} <span>{row.count}</span>
                      </h2>
                    ) : row.kind === "item" ? (
                      <ListRow {...item(row.node)} />
                    ) : (
                      <div className="grid gap-4 pb-4" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
                        {row.nodes.map((n) =>
                          row.folders ? <FolderCard key={n.id} {...item(n)} /> : <NodeCard key={n.id} {...item(n)} aiBadge={aiBadge} />,
                        )}
                      </div>
                    )}
                  </div>
                );
              })}
            </div>
          )}
        </div>
      </div>
    </div>
    </CreatorsContext.Provider>
  );
}
