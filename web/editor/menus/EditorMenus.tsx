// The "/", "@", "[[" and ":" menus drawn on the one menu surface.
import { whenIdle } from "@/platform/idle";
import { useEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { createPortal } from "react-dom";
import type { Editor } from "@tiptap/core";
import {
  Bookmark, CalendarCheck, CalendarDays, ChevronRight, Code, Columns2, Database, FileText, Frame, Heading1, Heading2, Heading3,
  Heading4, Image, Kanban, List, ListOrdered, ListTodo, MessageSquareText, Minus, Paperclip, Plus, Quote, Sigma, Sparkles, Table, Type,
} from "lucide-react";
import { useObservable } from "@/app/kit/observable";
import { loadEmojiCatalogue, suggestShortcodes, type EmojiCatalogue } from "@/app/kit/icon-picker/emoji-catalogue";
import { readSkinTone } from "@/app/kit/icon-picker/skin-tone";
import type { EditorRuntime, MenuController } from "../runtime";
import { choosePasteUrl, closePasteUrl, type PasteUrlChoice, type PasteUrlProps } from "../clipboard/pasteUrl";
import type { DatabaseSearchItem } from "../views/embedded";
import { dateSuggestions, type DateSuggestion } from "./dates";
import { caretInColumns } from "../caretPlace";
import { chooseEmoji, chooseMention, chooseSlashItem, closeMenu, menuController, type MenuKind, type MentionChoice } from "./menuKinds";
import { MenuSurface, type MenuRow, type MenuSection } from "./MenuSurface";
import { slashSections, type SlashItem } from "./slashItems";
import type { TriggerMenuProps } from "./trigger";

/** Queries this many characters longer than the first that found nothing close the menu. */
const EMPTY_GROWTH_LIMIT = 3;

const SLASH_ICONS: Record<string, ComponentType<{ className?: string }>> = {
  ai: Sparkles, text: Type, h1: Heading1, h2: Heading2, h3: Heading3, h4: Heading4, bullet: List, numbered: ListOrdered,
  todo: ListTodo, toggle: ChevronRight, quote: Quote, callout: MessageSquareText, divider: Minus, table: Table, image: Image,
  file: Paperclip, bookmark: Bookmark, code: Code, equation: Sigma, page: FileText, database: Database, board: Kanban,
  "database-page": Database, "linked-database": Database, daily: CalendarCheck,
};

function slashIcon(item: SlashItem) {
  const Icon = item.id.startsWith("columns") ? Columns2 : item.frame ? Frame : SLASH_ICONS[item.id];
  return Icon ? <Icon className="size-4" /> : null;
}

/** Closes the menu once the query grew by three characters past the first query that found nothing. */
function useEmptyClose(query: string, found: boolean, settled: boolean, close: () => void): void {
  const emptyAt = useRef<number | null>(null);
  useEffect(() => {
    if (!settled) return;
    if (found) {
      emptyAt.current = null;
      return;
    }
    if (emptyAt.current === null || query.length < emptyAt.current) emptyAt.current = query.length;
    else if (query.length >= emptyAt.current + EMPTY_GROWTH_LIMIT) close();
  }, [query, found, settled, close]);
}

/** Closes the menu on a press outside it and the editor. */
function useOutsideClose(editor: Editor, open: boolean, close: () => void): void {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (!target || editor.view.dom.contains(target)) return;
      if ((target as Element).closest?.(".qv-menu-surface")) return;
      close();
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [editor, open, close]);
}

interface KindProps {
  editor: Editor;
  runtime: EditorRuntime;
  props: TriggerMenuProps;
  open: boolean;
  /** Drawn off screen ahead of use: binds no keys. */
  warm?: boolean;
}

function useMenuWiring(editor: Editor, runtime: EditorRuntime, kind: MenuKind, open: boolean) {
  const controller = menuController(runtime, kind);
  const close = useMemo(() => () => closeMenu(editor, kind), [editor, kind]);
  useOutsideClose(editor, open, close);
  const bindKeys = useMemo(
    () => (h: ((e: KeyboardEvent) => boolean) | null) => {
      controller.onKey = h;
    },
    [controller],
  );
  return { close, bindKeys };
}

type SlashRow = MenuRow & { item: SlashItem };

const noKeys = () => undefined;

function SlashList({ editor, runtime, props, open, warm }: KindProps) {
  const wiring = useMenuWiring(editor, runtime, "slash", open);
  const close = wiring.close;
  const bindKeys = warm ? noKeys : wiring.bindKeys;
  const recent = useObservable(runtime.recentBlocks);
  const host = runtime.callbacks();
  const inColumns = caretInColumns(editor.state);
  const frames = host.canvasFrames?.list?.() ?? [];
  const sections: MenuSection<SlashRow>[] = slashSections(props.query, { host, inColumns, recent, frames }).map((s) => ({
    title: s.title,
    rows: s.items.map((item) => ({ key: `${s.title}:${item.id}`, label: item.label, detail: item.hint, icon: slashIcon(item), item })),
  }));
  const found = sections.some((s) => s.rows.length > 0);
  useEmptyClose(props.query, found, true, close);
  return (
    <MenuSurface
      label="Insert a block"
      anchor={props}
      sections={sections}
      empty="No results"
      open={open}
      query={props.query}
      bindKeys={bindKeys}
      choose={(row) => chooseSlashItem(editor, row.item, runtime)}
    />
  );
}

interface PageHit {
  id: string;
  title: string;
  icon?: string;
  path?: string[];
  subtitle?: string;
}

interface SearchResult {
  query: string;
  pages: PageHit[];
  databases: DatabaseSearchItem[];
}

type Search = (query: string) => Promise<readonly PageHit[]> | readonly PageHit[];

function isEmoji(icon: string | undefined): icon is string {
  return !!icon && !/^[a-z0-9:_-]+$/i.test(icon) && icon.length <= 16;
}

function pageRow(hit: PageHit, kind: "page" | "database"): MenuRow & { choice: MentionChoice } {
  const untitled = kind === "page" ? "Untitled" : "Untitled database";
  return {
    key: `${kind}:${hit.id}`,
    label: hit.title || untitled,
    icon: isEmoji(hit.icon) ? <span>{hit.icon}</span> : kind === "page" ? <FileText className="size-4" /> : <Database className="size-4" />,
    detail: hit.subtitle ?? (hit.path?.length ? hit.path.join(" / ") : undefined),
    choice: { kind, id: hit.id },
  };
}

function MentionList({ editor, runtime, props, open, kind }: KindProps & { kind: "mention" | "pageLink" }) {
  const { close, bindKeys } = useMenuWiring(editor, runtime, kind, open);
  const mode = useObservable(runtime.pageMode);
  const databaseMode = kind === "pageLink" && mode === "database";
  const [result, setResult] = useState<SearchResult | null>(null);
  const query = props.query;
  const host = runtime.callbacks();
  const locale = host.locale;

  useEffect(() => {
    let live = true;
    const pages = host.pages as { search?: Search } | undefined;
    const search: Search | undefined = databaseMode ? host.databases?.search : pages?.search;
    if (!search) {
      setResult({ query, pages: [], databases: [] });
      return;
    }
    void Promise.resolve()
      .then(() => search(query))
      .then(
        (hits) => live && setResult(databaseMode ? { query, pages: [], databases: [...hits] } : { query, pages: [...hits], databases: [] }),
        // A failed search shows nothing for its query.
        () => live && setResult({ query, pages: [], databases: [] }),
      );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [query, databaseMode]);

  const settled = result?.query === query;
  const sections: MenuSection<MenuRow & { choice: MentionChoice }>[] = [];
  if (kind === "mention") {
    const dates = dateSuggestions(query);
    const fmt = (d: DateSuggestion) => {
      const [y, m, day] = d.date.split("-").map(Number);
      return new Date(y, m - 1, day).toLocaleDateString(locale, { month: "short", day: "numeric", year: "numeric" });
    };
    sections.push({
      title: "Dates",
      rows: dates.map((d) => ({ key: `date:${d.label}`, label: d.label, detail: fmt(d), icon: <CalendarDays className="size-4" />, choice: { kind: "date", date: d } })),
    });
  }
  if (databaseMode) {
    sections.push({ title: "Databases", rows: settled ? result.databases.map((d) => pageRow(d, "database")) : [] });
  } else {
    const rows = settled ? result.pages.map((p) => pageRow(p, "page")) : [];
    const canCreate = !!(host.pages as { createPage?: unknown } | undefined)?.createPage;
    if (query.trim() !== "" && canCreate) {
      rows.push({ key: "create", label: `Create page “${query.trim()}”`, icon: <Plus className="size-4" />, choice: { kind: "create", title: query.trim() } });
    }
    sections.push({ title: "Pages", rows });
  }
  const found = sections.some((s) => s.rows.length > 0);
  // The page-link menu stays open while nothing matches; its create row keeps it useful.
  useEmptyClose(query, found || kind === "pageLink", settled, close);
  const empty = !settled ? "Searching…" : databaseMode ? "No databases found" : "No pages found";
  const label = kind === "mention" ? "Mention a page or date" : databaseMode ? "Link a database" : "Link to a page";
  return (
    <MenuSurface
      label={label}
      anchor={props}
      sections={sections}
      empty={empty}
      open={open}
      query={query}
      bindKeys={bindKeys}
      choose={(row) => chooseMention(editor, kind, row.choice, runtime)}
    />
  );
}

function EmojiList({ editor, runtime, props, open }: KindProps) {
  const { close, bindKeys } = useMenuWiring(editor, runtime, "emoji", open);
  const [catalogue, setCatalogue] = useState<EmojiCatalogue | null>(null);
  useEffect(() => {
    let live = true;
    loadEmojiCatalogue().then(
      (c) => live && setCatalogue(c),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  const query = props.query.trim();
  const hits = catalogue && query.length >= 2 ? suggestShortcodes(catalogue, query, { limit: 8, tone: readSkinTone() }) : [];
  useEmptyClose(props.query, hits.length > 0, catalogue !== null || query.length < 2, close);
  // Nothing to show: the surface is not drawn and its keys stay unbound, so Enter reaches the editor.
  if (hits.length === 0) return null;
  return (
    <MenuSurface
      label="Insert an emoji"
      anchor={props}
      sections={[{ rows: hits.map((h) => ({ key: h.shortcode + h.emoji, label: `:${h.shortcode}:`, icon: <span>{h.emoji}</span>, emoji: h.emoji })) }]}
      empty=""
      open={open}
      query={props.query}
      bindKeys={bindKeys}
      choose={(row) => chooseEmoji(editor, (row as MenuRow & { emoji: string }).emoji)}
    />
  );
}

function MenuOf({ editor, runtime, kind }: { editor: Editor; runtime: EditorRuntime; kind: MenuKind }) {
  const controller = menuController(runtime, kind);
  const props = useObservable(controller.props);
  const open = useObservable(controller.open);
  if (!props) return null;
  const common = { editor, runtime, props, open };
  if (kind === "slash") return <SlashList {...common} />;
  if (kind === "emoji") return <EmojiList {...common} />;
  return <MentionList {...common} kind={kind} />;
}

type PasteRow = MenuRow & { choice: PasteUrlChoice };
const PASTE_ROWS: PasteRow[] = [
  { key: "link", label: "Link", detail: "Keep it as a link", choice: "link" },
  { key: "card", label: "Card", detail: "Show it as a preview card", choice: "card" },
  { key: "cancel", label: "Cancel", detail: "Remove the address", choice: "cancel" },
];

function PasteUrlMenu({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const controller = runtime.pasteUrl as MenuController<PasteUrlProps>;
  const props = useObservable(controller.props);
  const open = useObservable(controller.open);
  const close = useMemo(() => () => closePasteUrl(editor.view), [editor]);
  useOutsideClose(editor, open, close);
  if (!props) return null;
  return (
    <MenuSurface
      label="Paste as"
      anchor={props}
      sections={[{ title: "Paste as", rows: PASTE_ROWS }]}
      empty=""
      open={open}
      query={props.url}
      bindKeys={(h) => {
        controller.onKey = h;
      }}
      choose={(row) => choosePasteUrl(editor.view, row.choice)}
    />
  );
}

export function EditorMenus({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  return (
    <>
      <PasteUrlMenu editor={editor} runtime={runtime} />
      <MenuOf editor={editor} runtime={runtime} kind="slash" />
      <MenuOf editor={editor} runtime={runtime} kind="mention" />
      <MenuOf editor={editor} runtime={runtime} kind="pageLink" />
      <MenuOf editor={editor} runtime={runtime} kind="emoji" />
      <SlashPrewarm editor={editor} runtime={runtime} />
    </>
  );
}

/** Whether this page has drawn the slash list ahead once already (one is enough for every editor). */
let prewarmed = false;

/** Draws the slash list once off screen shortly after start, so its first real opening is fast. */
function SlashPrewarm({ editor, runtime }: { editor: Editor; runtime: EditorRuntime }) {
  const [warm, setWarm] = useState(false);
  useEffect(() => {
    if (prewarmed) return;
    const start = () => {
      if (prewarmed) return;
      prewarmed = true;
      setWarm(true);
    };
    return whenIdle(start, { timeoutMs: 2000, fallbackMs: 500 });
  }, []);
  useEffect(() => {
    if (warm) setWarm(false);
  }, [warm]);
  if (!warm) return null;
  // Outside the editor's own tree, so nothing reads it as the editor's content.
  return createPortal(
    <div aria-hidden="true" style={{ position: "fixed", left: -10000, top: 0, visibility: "hidden" }}>
      <SlashList editor={editor} runtime={runtime} props={{ query: "", left: -10000, top: 0, bottom: 0 }} open={false} warm />
    </div>,
    document.body,
  );
}
