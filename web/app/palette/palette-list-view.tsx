// The palette's list drawn with the kit's command list; the dialog and the
// search screen both show it.
import { pageLocale } from "@/app/format/locale";
import { useRef, type ReactNode } from "react";
import { CalendarDays, FilePlus2, Folder, FolderPlus, LayoutTemplate, Moon, Monitor, PanelLeft, Settings, Sun, Trash2, Waypoints, type LucideIcon } from "lucide-react";
import { Command, CommandGroup, CommandItem, CommandList } from "@/app/kit/command";
import { cn } from "@/app/kit/cn";
import { Kbd } from "@/app/kit/kbd";
import { useMediaQuery, useObservable } from "@/app/kit/observable";
import { NodeIcon } from "@/app/sidebar/node-icon";
import { getShortcuts, type ShortcutId } from "@/app/shortcuts";
import { highlightSegments } from "@/app/palette/text-match";
import type { PaletteItem } from "@/app/palette/sections";
import { nodeTitle } from "@/content/index-doc";

const locale = pageLocale;
import type { PaletteList } from "@/app/palette/use-palette-list";

const COMMAND_ICONS: Record<string, LucideIcon> = {
  "new-page": FilePlus2,
  journal: CalendarDays,
  "new-folder": FolderPlus,
  "toggle-sidebar": PanelLeft,
  "theme-light": Sun,
  "theme-dark": Moon,
  "theme-system": Monitor,
  settings: Settings,
  trash: Trash2,
  graph: Waypoints,
  templates: LayoutTemplate,
};

export const TOUCH_QUERY = "(pointer: coarse)";

function Snippet({ text, ranges }: { text: string; ranges: [number, number][] }) {
  return (
    <span className="line-clamp-2 text-xs text-muted-foreground">
      {highlightSegments(text, ranges).map((s, i) =>
        s.marked ? (
          <mark key={i} className="rounded-sm bg-(--selection) text-foreground">
            {s.text}
          </mark>
        ) : (
          <span key={i}>{s.text}</span>
        ),
      )}
    </span>
  );
}

function ShortcutKeys({ id }: { id: string }) {
  const shortcuts = getShortcuts();
  useObservable(shortcuts.table);
  const keys = shortcuts.displayKeys(id as ShortcutId);
  if (!keys) return null;
  return (
    <span className="ml-auto flex gap-0.5">
      {keys.map((k) => (
        <Kbd key={k}>{k}</Kbd>
      ))}
    </span>
  );
}

function ItemBody({ item, touch }: { item: PaletteItem; touch: boolean }) {
  if (item.kind === "action") {
    const Icon = COMMAND_ICONS[item.command.id] ?? Folder;
    return (
      <>
        <Icon className="text-muted-foreground" />
        <span className="truncate">{item.command.name}</span>
        {item.reason ? (
          <span className="ml-auto truncate text-xs text-muted-foreground">{item.reason}</span>
        ) : item.command.shortcut && !touch ? (
          <ShortcutKeys id={item.command.shortcut} />
        ) : null}
      </>
    );
  }
  if (item.kind === "template") {
    return (
      <>
        <LayoutTemplate className="text-muted-foreground" />
        <span className="truncate">{item.name}</span>
        {item.reason ? <span className="ml-auto truncate text-xs text-muted-foreground">{item.reason}</span> : null}
      </>
    );
  }
  const untitled = !item.node.journalDate && !item.node.title;
  return (
    <>
      <NodeIcon node={item.node} className="self-start mt-0.5" />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="flex min-w-0 items-baseline gap-2">
          {item.kind === "row-key" ? <span className="shrink-0 font-mono text-xs text-muted-foreground">{item.key}</span> : null}
          <span className={cn("truncate", untitled && "text-muted-foreground")}>{nodeTitle(item.node, locale())}</span>
          {item.path ? <span className="truncate text-xs text-muted-foreground">{item.path}</span> : null}
        </span>
        {item.kind === "content" ? <Snippet text={item.hit.snippet} ranges={item.hit.ranges} /> : null}
      </span>
    </>
  );
}

export interface PaletteListViewProps {
  list: PaletteList;
  query: string;
  /** The input (the dialog's, or the search screen's own above the list). */
  input?: ReactNode;
  className?: string;
  listClassName?: string;
}

export function PaletteListView({ list, query, input, className, listClassName }: PaletteListViewProps) {
  const touch = useMediaQuery(TOUCH_QUERY);
  // Ctrl or Meta held on the click or Enter that chose an item opens it in a new tab.
  const newTab = useRef(false);
  const find = (value: string) => list.sections.flatMap((s) => s.items).find((i) => i.value === value);
  return (
    <Command
      shouldFilter={false}
      loop
      value={list.selected ?? ""}
      onValueChange={list.setSelected}
      className={className}
      onKeyDown={(e) => {
        if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
          const item = list.selected ? find(list.selected) : undefined;
          e.preventDefault();
          if (item) list.run(item, true);
        }
      }}
    >
      {input}
      <CommandList className={listClassName} data-testid="palette-list">
        {list.empty && !list.pending ? (
          <div className="py-6 text-center text-sm text-muted-foreground">
            {query.trim() ? `No results for “${query.trim()}”` : "Nothing here yet"}
          </div>
        ) : null}
        {list.sections.map((section) => (
          <CommandGroup key={section.id} heading={section.title} data-section={section.id}>
            {section.items.map((item) => (
              <CommandItem
                key={item.value}
                value={item.value}
                disabled={(item.kind === "action" || item.kind === "template") && item.reason !== undefined}
                className={item.kind === "content" ? "h-auto py-1.5" : undefined}
                onMouseDown={(e) => (newTab.current = e.ctrlKey || e.metaKey)}
                onSelect={() => {
                  const tab = newTab.current;
                  newTab.current = false;
                  list.run(item, tab);
                }}
              >
                <ItemBody item={item} touch={touch} />
              </CommandItem>
            ))}
          </CommandGroup>
        ))}
      </CommandList>
    </Command>
  );
}
