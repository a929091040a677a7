// The per-editor runtime shared by its extensions and overlays: the host's
// current callbacks, the menu controllers and the small stores overlays read.
import type { ReactNode } from "react";
import { createObservable, type Observable } from "@/app/kit/observable";
import type { HostCallbacks } from "./hostCallbacks";
import type { HostedBlock } from "./views/embedded";
import { readRecent, recordRecent } from "./menus/recent";
import { readLastColor, writeLastColor, type LastColor } from "./toolbars/lastColor";

/** How long a closing menu keeps its last props visible for the closing animation. */
export const MENU_CLOSE_LINGER_MS = 130;

export interface MenuController<P> {
  readonly props: Observable<P | null>;
  readonly open: Observable<boolean>;
  /** The menu's key handler while it is open; true when it took the key. */
  onKey: ((event: KeyboardEvent) => boolean) | null;
  show(props: P): void;
  dismiss(): void;
}

export function createMenuController<P>(): MenuController<P> {
  const props = createObservable<P | null>(null);
  const open = createObservable(false);
  let linger: ReturnType<typeof setTimeout> | null = null;
  return {
    props,
    open,
    onKey: null,
    show(next) {
      if (linger) clearTimeout(linger);
      linger = null;
      props.set(next);
      open.set(true);
    },
    dismiss() {
      if (!open.get()) return;
      open.set(false);
      if (linger) clearTimeout(linger);
      linger = setTimeout(() => {
        linger = null;
        if (!open.get()) props.set(null);
      }, MENU_CLOSE_LINGER_MS);
    },
  };
}

export interface HostedBlockRegistry<T = unknown> {
  readonly entries: Observable<ReadonlyMap<string, T>>;
  add(key: string, value: T): () => void;
  clear(): void;
}

export function createHostedRegistry<T>(): HostedBlockRegistry<T> {
  const entries = createObservable<ReadonlyMap<string, T>>(new Map());
  return {
    entries,
    add(key, value) {
      const next = new Map(entries.get());
      next.set(key, value);
      entries.set(next);
      return () => {
        const after = new Map(entries.get());
        after.delete(key);
        entries.set(after);
      };
    },
    clear() {
      entries.set(new Map());
    },
  };
}

/** A React view drawn into a node view's element through the editor's portal layer. */
export interface BlockPortal {
  readonly area: HTMLElement;
  readonly content: Observable<ReactNode>;
}

export type PageMode = "inline" | "block" | "database";

export interface BlockMenuRequest {
  blockIds: string[];
  /** The list to open at, e.g. "turnInto". */
  section?: string;
  /** The box the menu opens below (the first block's when absent). */
  anchor?: () => DOMRect | null;
}

export interface EditorRuntime {
  callbacks: () => HostCallbacks;
  slash: MenuController<unknown>;
  pageMenu: MenuController<unknown>;
  atMenu: MenuController<unknown>;
  emoji: MenuController<unknown>;
  pasteUrl: MenuController<unknown>;
  equation: Observable<unknown>;
  tableUi: Observable<unknown>;
  aiAssist: Observable<unknown>;
  link: Observable<unknown>;
  linkPreviews: Map<string, AbortController>;
  databaseHosts: HostedBlockRegistry<HostedBlock>;
  canvasFrameHosts: HostedBlockRegistry<HostedBlock>;
  dailyTasksHosts: HostedBlockRegistry<HostedBlock>;
  /** React views of node views (images, files, bookmarks, code toolbars), drawn inside the editor's React tree. */
  portals: HostedBlockRegistry<BlockPortal>;
  /** Follows the editor's editable flag, for views that draw differently when read-only. */
  editable: Observable<boolean>;
  blockUi: Observable<BlockMenuRequest | null>;
  pageMode: Observable<PageMode>;
  recentBlocks: Observable<readonly string[]>;
  recordBlock(type: string): void;
  lastColor: Observable<LastColor | null>;
  recordColor(value: LastColor): void;
  /** The last highlight colour used ("yellow" until one is chosen). */
  lastHighlight: Observable<string>;
  destroy(): void;
}

export function createEditorRuntime(callbacks: () => HostCallbacks): EditorRuntime {
  const recentBlocks = createObservable<readonly string[]>(readRecent());
  const stored = readLastColor();
  const lastColor = createObservable<LastColor | null>(stored);
  const lastHighlight = createObservable(stored?.kind === "highlight" ? stored.color : "yellow");
  const linkPreviews = new Map<string, AbortController>();
  const registries = [createHostedRegistry<HostedBlock>(), createHostedRegistry<HostedBlock>(), createHostedRegistry<HostedBlock>()];
  const portals = createHostedRegistry<BlockPortal>();
  return {
    callbacks,
    slash: createMenuController(),
    pageMenu: createMenuController(),
    atMenu: createMenuController(),
    emoji: createMenuController(),
    pasteUrl: createMenuController(),
    equation: createObservable<unknown>(null),
    tableUi: createObservable<unknown>(null),
    aiAssist: createObservable<unknown>(null),
    link: createObservable<unknown>(null),
    linkPreviews,
    databaseHosts: registries[0],
    canvasFrameHosts: registries[1],
    dailyTasksHosts: registries[2],
    portals,
    editable: createObservable(true),
    blockUi: createObservable<BlockMenuRequest | null>(null),
    pageMode: createObservable<PageMode>("inline"),
    recentBlocks,
    recordBlock(type) {
      recentBlocks.set(recordRecent(type, recentBlocks.get()));
    },
    lastColor,
    recordColor(value) {
      lastColor.set(value);
      writeLastColor(value);
      if (value.kind === "highlight") lastHighlight.set(value.color);
    },
    lastHighlight,
    destroy() {
      for (const controller of linkPreviews.values()) controller.abort();
      linkPreviews.clear();
      for (const r of registries) r.clear();
      portals.clear();
    },
  };
}
