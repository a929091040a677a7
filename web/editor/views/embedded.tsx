// Blocks that embed another part of the workspace: inline databases, canvas
// frames and daily tasks. The editor draws a non-editable container with a
// control area; the host draws the block into it.
//
// How a host supplies a block: give the editor `databases`, `canvasFrames` or
// `dailyTasks` with a `render(props)` that returns React content, e.g.
//
//   <BlockEditorView databases={{ render: (p) => <InlineDatabase id={p.databaseId} editable={p.editable} /> }} … />
//
// `render` is called inside the editor's React tree (so the host's contexts
// apply) once the block came within 1200 px of the viewport, and again when
// the block's attributes, the editable flag or the host's callbacks change.
// The setters in the props change the block's attributes; they are safe to
// call after the block is gone (they do nothing then).
import { DOMSerializer, type Node as PMNode } from "@tiptap/pm/model";
import type { ReactNode } from "react";
import { createObservable, useObservable, type Observable } from "@/app/kit/observable";
import type { EditorRuntime, HostedBlockRegistry } from "../runtime";
import { AtomView, el, type ViewContext } from "./atomView";
import { whenNearViewport } from "./nearViewport";

export interface DatabaseBlockProps {
  databaseId: string;
  editable: boolean;
}

export interface CanvasFrameBlockProps {
  frameId: string;
  pageId: string;
  title: string;
  caption: string;
  blockId: string | null;
  editable: boolean;
  setCaption(caption: string): void;
  remove(): void;
  clipboardHtml(): string;
}

export interface DailyTasksBlockProps {
  sources: string;
  day: string;
  editable: boolean;
  setSources(sources: string): void;
  setDay(day: string): void;
}

export interface DatabasesHost {
  render?(props: DatabaseBlockProps): ReactNode;
  /** Creates a database from a table's columns and rows and returns its id. */
  createFromTable?(input: { columns: string[]; rows: string[][] }): Promise<string>;
  /** Creates a database for the "/" menu: inline (table or board view) or on its own page; resolves with its id. */
  create?(kind: "inline-table" | "inline-board" | "page"): Promise<string | null | undefined> | string | null | undefined;
  /** Whether the database belongs to this page (not a link to one kept elsewhere). */
  livesHere?(id: string): boolean;
  /** Moves the database to the trash; a rejection (or throw) leaves its block in place. */
  trash?(id: string): Promise<void> | void;
  /** Databases matching a query, for linking an existing one. */
  search?(query: string): Promise<readonly DatabaseSearchItem[]> | readonly DatabaseSearchItem[];
}

export interface DatabaseSearchItem {
  id: string;
  title: string;
  icon?: string;
  path?: string[];
  subtitle?: string;
}

export interface CanvasFramesHost {
  pageId?: string;
  /** The host page's canvas frames with their titles. */
  list?(): readonly { id: string; title: string }[];
  /** The page and frame a link to a canvas frame of this workspace names, or null. */
  parseLink?(url: string): { pageId: string; frameId: string } | null;
  render?(props: CanvasFrameBlockProps): ReactNode;
}

export interface DailyTasksHost {
  render?(props: DailyTasksBlockProps): ReactNode;
}

export type EmbedKind = "database" | "canvasFrame" | "dailyTasks";

type PropsWithoutEditable =
  | Omit<DatabaseBlockProps, "editable">
  | Omit<CanvasFrameBlockProps, "editable">
  | Omit<DailyTasksBlockProps, "editable">;

/** A mounted embedded block, as kept in the runtime's registry for its kind. */
export interface HostedBlock {
  kind: EmbedKind;
  area: HTMLElement;
  props: Observable<PropsWithoutEditable>;
}

export const UNAVAILABLE: Record<EmbedKind, string> = {
  database: "Databases are not available here",
  canvasFrame: "Canvas frames are not available here",
  dailyTasks: "Daily tasks are not available here",
};

const CLASS: Record<EmbedKind, string> = { database: "qv-database", canvasFrame: "qv-canvas-frame", dailyTasks: "qv-daily-tasks" };

function registryOf(runtime: EditorRuntime, kind: EmbedKind): HostedBlockRegistry<HostedBlock> {
  return kind === "database" ? runtime.databaseHosts : kind === "canvasFrame" ? runtime.canvasFrameHosts : runtime.dailyTasksHosts;
}

/** What the host draws for a block, or the "not available here" text. */
export function EmbeddedBlockContent({ block, runtime }: { block: HostedBlock; runtime: EditorRuntime }) {
  const props = useObservable(block.props);
  const editable = useObservable(runtime.editable);
  const host = runtime.callbacks();
  let content: ReactNode = null;
  if (block.kind === "database" && host.databases?.render)
    content = host.databases.render({ ...(props as Omit<DatabaseBlockProps, "editable">), editable });
  else if (block.kind === "canvasFrame" && host.canvasFrames?.render)
    content = host.canvasFrames.render({ ...(props as Omit<CanvasFrameBlockProps, "editable">), editable });
  else if (block.kind === "dailyTasks" && host.dailyTasks?.render)
    content = host.dailyTasks.render({ ...(props as Omit<DailyTasksBlockProps, "editable">), editable });
  else return <div className="qv-embed-unavailable">{UNAVAILABLE[block.kind]}</div>;
  return <>{content}</>;
}

let keys = 0;

export class EmbeddedView extends AtomView {
  private readonly kind: EmbedKind;
  private readonly area: HTMLElement;
  private readonly key = `e${(keys++).toString(36)}`;
  private props: Observable<PropsWithoutEditable> | null = null;
  private unregister: (() => void) | null = null;

  constructor(node: PMNode, ctx: ViewContext) {
    const kind = node.type.name as EmbedKind;
    super(node, ctx, el("div", { class: CLASS[kind], "data-content-type": kind, contenteditable: "false" }));
    this.kind = kind;
    this.area = el("div", { class: "qv-embed-area", "data-qv-control": "" });
    this.dom.append(this.area);
    const runtime = ctx.runtime;
    if (!runtime) this.area.textContent = UNAVAILABLE[kind];
    else {
      const cancel = whenNearViewport(this.dom, () => {
        this.props = createObservable(this.readProps());
        this.unregister = registryOf(runtime, kind).add(this.key, { kind, area: this.area, props: this.props });
      }, ctx.view.dom);
      this.onDestroy(() => {
        cancel();
        this.unregister?.();
      });
    }
    this.start();
  }

  protected draw(): void {
    const a = this.node.attrs;
    if (this.kind === "database") this.dom.dataset.databaseId = String(a.databaseId ?? "");
    if (this.kind === "canvasFrame") this.dom.dataset.frameId = String(a.frameId ?? "");
    this.props?.set(this.readProps());
  }

  private readProps(): PropsWithoutEditable {
    const a = this.node.attrs;
    const str = (v: unknown) => (typeof v === "string" ? v : "");
    if (this.kind === "database") return { databaseId: str(a.databaseId) };
    if (this.kind === "dailyTasks")
      return {
        sources: str(a.sources),
        day: str(a.day),
        setSources: (sources: string) => void this.setAttrs({ sources }),
        setDay: (day: string) => void this.setAttrs({ day }),
      };
    return {
      frameId: str(a.frameId),
      pageId: str(a.pageId),
      title: str(a.title),
      caption: str(a.caption),
      blockId: this.blockId(),
      setCaption: (caption: string) => void this.setAttrs({ caption }),
      remove: () => this.removeBlock(),
      clipboardHtml: () => this.clipboardHtml(),
    };
  }

  private clipboardHtml(): string {
    const pos = this.pos();
    if (pos === null) return "";
    const container = this.ctx.view.state.doc.resolve(pos).parent;
    const serializer = DOMSerializer.fromSchema(this.ctx.view.state.schema);
    const holder = document.createElement("div");
    holder.append(serializer.serializeNode(container));
    return holder.innerHTML;
  }
}
