// The palette's list as a view uses it: the sections for a query, the
// selection, and running an item.
import { pageLocale } from "@/app/format/locale";
import { useEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate } from "@tanstack/react-router";
import { useStore } from "@/app/app-store";
import { useTheme } from "@/app/kit/theme";
import { useIndexNodes } from "@/app/shell/use-index-view";
import { getIndexView } from "@/app/shell/index-view";
import { useOptionalShell } from "@/app/shell/shell-context";
import { pageIdOfPath } from "@/app/shell/shell-paths";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";
import { useTemplates, useTemplateWorkspace, runTemplateAction } from "@/app/templates/template-workspace";
import { useDocVersion } from "@/app/use-doc-version";
import { readOnlyText } from "@/app/workspace-access";
import { useWorkspace } from "@/app/workspace-provider";
import { requestBackupDownload } from "@/app/palette/backup-command";
import { openLocalGraph } from "@/graph/local/local-graph";
import { isInTrash, nodeTextPath, nodeTitle } from "@/content/index-doc";
import { createPageFromTemplate } from "@/content/templates";
import { recentIds } from "@/content/user-doc";
import { getPlatform } from "@/platform/use-session";
import { PALETTE_COMMANDS } from "@/app/palette/commands";
import { createContentSearch, CONTENT_SEARCH_LIMIT, type ContentSearchState } from "@/app/palette/content-search";
import { itemAddress, keepSelection, paletteSections, type ContentHit, type PaletteItem, type PaletteSection, type RowKeyMatch } from "@/app/palette/sections";
import { lookupRowKey, parseRowKey } from "@/databases";
import { dbDocName } from "@/content/names";
import * as Y from "yjs";

export interface PaletteList {
  sections: PaletteSection[];
  empty: boolean;
  pending: boolean;
  selected: string | null;
  setSelected(value: string): void;
  run(item: PaletteItem, newTab: boolean): void;
}

const locale = pageLocale;

function useContentHits(query: string): ContentSearchState {
  const { workspaceId } = useWorkspace();
  const { ctx } = useStore();
  const [state, setState] = useState<ContentSearchState>({ hits: null, pending: false });
  const search = useMemo(
    () =>
      createContentSearch(async (q) => {
        if (!ctx) return [];
        return (await ctx.store.search(workspaceId, q, { limit: CONTENT_SEARCH_LIMIT })) as ContentHit[];
      }, setState),
    [ctx, workspaceId],
  );
  useEffect(() => () => search.dispose(), [search]);
  useEffect(() => search.set(query), [search, query]);
  return state;
}

/** Rows whose row key is the query, looked up as it changes; a lookup overtaken by a newer query is dropped. */
function useRowKeyMatches(query: string): readonly RowKeyMatch[] {
  const { workspaceId, indexDoc } = useWorkspace();
  const { ctx } = useStore();
  const [found, setFound] = useState<{ query: string; rows: readonly RowKeyMatch[] }>({ query: "", rows: [] });
  const service = useMemo(
    () =>
      lookupRowKey({
        index: indexDoc,
        loadDatabase: async (dbId) => {
          const state = ctx ? await ctx.store.loadDoc(dbDocName(workspaceId, dbId)) : null;
          if (!state) return null;
          const doc = new Y.Doc();
          Y.applyUpdate(doc, state);
          return doc;
        },
      }),
    [ctx, indexDoc, workspaceId],
  );
  const q = query.trim();
  useEffect(() => {
    if (!parseRowKey(q)) return;
    let live = true;
    service.lookup(q).then(
      (rows) => live && setFound({ query: q, rows }),
      () => live && setFound({ query: q, rows: [] }),
    );
    return () => {
      live = false;
    };
  }, [service, q]);
  return found.query === q && parseRowKey(q) ? found.rows : NO_ROWS;
}

const NO_ROWS: readonly RowKeyMatch[] = [];

export function usePaletteList(query: string, close: () => void): PaletteList {
  const { workspaceId, indexDoc, userDoc, access, userId } = useWorkspace();
  const nodes = useIndexNodes(indexDoc);
  useDocVersion(userDoc);
  const templates = useTemplates();
  const templateWs = useTemplateWorkspace();
  const actions = useSidebarActions();
  const shell = useOptionalShell();
  const { setTheme } = useTheme();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const pageOpen = pageIdOfPath(pathname, workspaceId) !== null;
  const content = useContentHits(query);
  const rowKeys = useRowKeyMatches(query);
  const [selected, setSelectedState] = useState<string | null>(null);

  const sections = useMemo(() => {
    const view = getIndexView(indexDoc);
    return paletteSections({
      query,
      nodes,
      node: (id) => view.node(id) ?? undefined,
      inTrash: (id) => isInTrash(indexDoc, id),
      pathOf: (id) => nodeTextPath(indexDoc, id),
      titleOf: (n) => nodeTitle(n, locale()),
      recentIds: recentIds(userDoc),
      rowKeys,
      hits: content.hits,
      commands: PALETTE_COMMANDS,
      pageOpen,
      templates: templates.map((t) => ({ id: t.id, name: t.name })),
      templateReason: access.readOnly && access.reason ? readOnlyText(access.reason) : undefined,
    });
    // The user document's version re-reads the recent list.
  }, [query, nodes, indexDoc, userDoc, rowKeys, content.hits, pageOpen, templates, access]);

  const current = keepSelection(sections, selected);
  const latest = useRef({ actions, shell, setTheme, navigate, templateWs, userId, access });
  latest.current = { actions, shell, setTheme, navigate, templateWs, userId, access };

  const run = (item: PaletteItem, newTab: boolean) => {
    if ((item.kind === "action" || item.kind === "template") && item.reason) return;
    close();
    const l = latest.current;
    if (item.kind === "page" || item.kind === "row-key" || item.kind === "content") {
      const address = itemAddress(workspaceId, item);
      // The desktop opens no new windows for the app's own addresses: open in place.
      if (newTab && getPlatform()?.kind === "web") {
        window.open(address, "_blank", "noopener");
        return;
      }
      void l.navigate({ href: address });
      return;
    }
    // Commands run after the event that chose them has finished.
    setTimeout(() => {
      if (item.kind === "template") {
        void runTemplateAction(l.access.readOnly, () => createPageFromTemplate(l.templateWs, item.template.id, { userId: l.userId })).then(
          (pageId) => {
            if (pageId) void l.navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId } });
          },
        );
        return;
      }
      const go = (to: "/w/$workspaceId/settings" | "/w/$workspaceId/trash" | "/w/$workspaceId/graph" | "/w/$workspaceId/templates/") =>
        void l.navigate({ to, params: { workspaceId } });
      switch (item.command.id) {
        case "new-page":
          l.actions.newPage();
          break;
        case "journal":
          l.actions.openJournal();
          break;
        case "new-folder":
          l.actions.newFolder();
          break;
        case "toggle-sidebar":
          l.shell?.toggleSidebar();
          break;
        case "theme-light":
        case "theme-dark":
        case "theme-system":
          l.setTheme(item.command.id.slice("theme-".length) as "light" | "dark" | "system");
          break;
        case "settings":
          go("/w/$workspaceId/settings");
          break;
        case "trash":
          go("/w/$workspaceId/trash");
          break;
        case "graph":
          go("/w/$workspaceId/graph");
          break;
        case "templates":
          go("/w/$workspaceId/templates/");
          break;
        case "backup":
          requestBackupDownload();
          break;
        case "local-graph":
          openLocalGraph();
          break;
      }
    }, 0);
  };

  return {
    sections,
    empty: sections.length === 0,
    pending: content.pending,
    selected: current,
    setSelected: setSelectedState,
    run,
  };
}
