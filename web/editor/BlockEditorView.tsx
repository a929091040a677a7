// The block editor view: one editor on one XML fragment of a collaborative
// document, with the host's callbacks read at the moment of use.
import { Editor } from "@tiptap/core";
import "./editor.css";
import { forwardRef, startTransition, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import type * as Y from "yjs";
import { pageSchema } from "@/content/blocks";
import { buildEditorExtensions, type ExtensionSlot } from "./extensions";
import type { EditorPresence, HostCallbacks } from "./hostCallbacks";
import { createEditorRuntime, type EditorRuntime } from "./runtime";
import { PresenceSource } from "./remoteCarets";
import { ensureTrailingParagraph } from "./structure/commands";
import { firstScreenIn, loadsInParts, loadWhole, partialLoadOptions, readAheadForLoad, settledChildren, type PartialLoadOptions } from "./partialLoad";
import { docLoading, type DocLoading } from "@/content/doc-loading";
import { defaultMountOptions } from "./progressiveMount";
import { turn } from "@/content/transfer/pace";
import { pauseForFrame } from "@/platform/slices";
import { holdScrollKeeping } from "./scrollKeeping";
import { findUnsupportedContent, findUnsupportedContentInSlices, findUnsupportedInFirst, watchUnsupportedContent } from "./unsupported";
import type { AnyExtension, FocusPosition } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { EditorPortals } from "./views/EditorPortals";
import { EquationPopover } from "./views/EquationPopover";
import { EditorMenus } from "./menus/EditorMenus";
import { BlockHandle } from "./handle/BlockHandle";
import { BlockMenu } from "./handle/BlockMenu";
import { RectSelect } from "./handle/RectSelect";
import { LinkEditor, LinkToolbar } from "./links/LinkEditor";
import { TableMenu } from "./table/TableMenu";
import { DiagramFullView } from "./code/DiagramFullView";
import { AiAssistPopover } from "./ai/AiAssistPopover";
import { FormattingToolbar } from "./toolbars/FormattingToolbar";
import { TouchToolbar } from "./toolbars/TouchToolbar";

export interface BlockEditorViewProps extends HostCallbacks {
  doc: Y.Doc;
  field?: string;
  pageKey?: string | null;
  editable?: boolean;
  autofocus?: boolean | FocusPosition;
  placeholder?: string | null;
  onEditorReady?: (editor: Editor, runtime: EditorRuntime) => void;
  onArrowUpAtStart?: () => boolean | void;
  onArrowDownAtEnd?: () => boolean | void;
  /** Other people's carets. Null: none yet, taken in place when it arrives; left out: this editor never shows them. */
  presence?: EditorPresence | null;
  keyboardSignal?: { subscribe(listener: (open: boolean) => void): () => void } | null;
  className?: string;
  onUnsupportedContent?: (reason: string) => void;
  unsupportedFallback?: ReactNode;
  /** Progressive mounting of long pages (the page screen always asks for it). */
  progressiveMount?: boolean | { hostPageId?: string | null };
  /** Extensions contributed by the editor's other features, by slot. */
  slots?: Partial<Record<ExtensionSlot, AnyExtension[]>>;
  /** Overlays drawn next to the content (menus, toolbars, handles). */
  children?: ReactNode;
}

export interface BlockEditorHandle {
  readonly editor: Editor | null;
  /** Adds the trailing paragraph when needed and puts the caret at the end. */
  focusEnd(): void;
}

const HOST_KEYS = [
  "pages", "databases", "canvasFrames", "dailyTasks", "linkPreview", "ai", "onOpenPage", "onOpenDate",
  "onCopyBlockLink", "onMermaidConvert", "moveBlocksToPage", "locale", "uploadImage", "uploadFile", "fileState",
  "retryUpload", "refetchFile", "openSyncSettings", "openFile", "removeLocalFile", "resolveBlobUrl",
  "openImageViewer", "onPasteProgress", "onNotice", "onAskAboutBlocks",
] as const satisfies readonly (keyof HostCallbacks)[];

function pickCallbacks(props: BlockEditorViewProps): HostCallbacks {
  const out: Record<string, unknown> = {};
  for (const key of HOST_KEYS) if (props[key] !== undefined) out[key] = props[key];
  return out as HostCallbacks;
}

/** Puts the caret at the end of the page, first adding an empty paragraph when the page ends in another kind of block. */
export function focusEditorEnd(editor: Editor): void {
  // The page's end: a long page still loading in parts loads the rest first.
  loadWhole(editor.view);
  const tr = editor.state.tr;
  const at = ensureTrailingParagraph(tr);
  if (at !== null) tr.setSelection(TextSelection.create(tr.doc, at));
  if (tr.docChanged) editor.view.dispatch(tr.scrollIntoView());
  editor.commands.focus("end");
}

/** How a page editor with the default progressive mounting loads a long page, for this window's height. */
function pageLoadOptions(): PartialLoadOptions {
  return partialLoadOptions(defaultMountOptions(), typeof window !== "undefined" ? window.innerHeight : undefined);
}

/**
 * Whether the page editor on `field` can start while the document's stored
 * pieces are still coming in (for the document manager's early open): its
 * first screenful is in and no piece to come changes it.
 */
export function pageUsableEarly(field = "content"): (doc: Y.Doc, arriving: DocLoading) => boolean {
  const options = pageLoadOptions();
  return (doc, arriving) => firstScreenIn(doc.getXmlFragment(field), arriving, options);
}

export const BlockEditorView = forwardRef<BlockEditorHandle, BlockEditorViewProps>(function BlockEditorView(props, ref) {
  const field = props.field ?? "content";
  const host = useRef<HTMLDivElement | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const [editor, setEditor] = useState<Editor | null>(null);
  /** The editor as soon as it is made (the state follows a render later). */
  const made = useRef<Editor | null>(null);
  const [runtime, setRuntime] = useState<EditorRuntime | null>(null);
  const [unsupportedFor, setUnsupportedFor] = useState<{ doc: Y.Doc; field: string } | null>(null);
  const unsupported = unsupportedFor !== null && unsupportedFor.doc === props.doc && unsupportedFor.field === field;
  const hasUp = props.onArrowUpAtStart !== undefined;
  const hasDown = props.onArrowDownAtEnd !== undefined;
  const mount = props.progressiveMount;
  const hostPageId = typeof mount === "object" ? (mount.hostPageId ?? null) : null;
  const presenceSource = useRef<PresenceSource | null>(null);
  if (props.presence !== undefined) presenceSource.current ??= new PresenceSource(props.presence);

  useImperativeHandle(
    ref,
    () => ({
      get editor() {
        return made.current;
      },
      focusEnd() {
        const ed = made.current;
        if (ed && !ed.isDestroyed) focusEditorEnd(ed);
      },
    }),
    [editor],
  );

  useLayoutEffect(() => {
    const element = host.current;
    if (!element || unsupported) return;
    const fragment = props.doc.getXmlFragment(field);
    const schema = pageSchema();
    const report = (reason: string) => {
      latest.current.onUnsupportedContent?.(reason);
      setUnsupportedFor({ doc: props.doc, field });
    };
    // A long page loads in parts; its check, the editor's set-up and its
    // first part each take a task of their own.
    const parts = mount ? pageLoadOptions() : null;
    const long = parts !== null && loadsInParts(fragment, parts);
    // Of a page still coming in, what is in and stays (the rest is checked as it comes: the watch below, and each batch the editor appends).
    const arriving = docLoading(props.doc);
    if (!long || arriving) {
      const reason = arriving ? findUnsupportedInFirst(fragment, schema, settledChildren(fragment, arriving)) : findUnsupportedContent(fragment, schema);
      if (reason !== null) {
        report(reason);
        return;
      }
    }
    let frozen = false;
    const freeze = (why: string) => {
      if (frozen) return;
      frozen = true;
      report(why);
    };
    // From the check on, every new item is watched, so content arriving before the editor exists is caught too.
    const stopWatch = watchUnsupportedContent(fragment, schema, freeze);
    let live = null as { instance: Editor; runtime: EditorRuntime } | null;
    let cancelled = false;
    let releaseHold = () => {};
    /** The editor with its extensions, schema and state, not yet in the page. */
    const create = (): { instance: Editor; runtime: EditorRuntime } => {
      const runtime = createEditorRuntime(() => pickCallbacks(latest.current));
      runtime.editable.set(latest.current.editable ?? true);
      const instance = new Editor({
        element: null,
        editable: latest.current.editable ?? true,
        enableContentCheck: true,
        // Nothing here listens for the editor's "delete" events; making them
        // replays every change on the document before it, in a task after
        // each key (5-10 ms an Enter on a page of 20,000 blocks).
        enableCoreExtensions: { delete: false },
        // The view's rules are in editor.css (see there).
        injectCSS: false,
        // Shared content that does not fit is kept and shown as the fallback, never thrown or deleted.
        onContentError: ({ error }) => freeze(error.message),
        autofocus: latest.current.autofocus ?? false,
        editorProps: {
          attributes: {
            class: ["qv-editor", latest.current.className].filter(Boolean).join(" "),
            role: "textbox",
            "aria-multiline": "true",
            "aria-label": "Page content",
            "data-testid": "block-editor",
          },
        },
        extensions: buildEditorExtensions({
          doc: props.doc,
          field,
          pageKey: props.pageKey ?? null,
          runtime,
          placeholder: props.placeholder ?? null,
          presence: presenceSource.current,
          isFrozen: () => frozen,
          arrows: () => ({
            onArrowUpAtStart: latest.current.onArrowUpAtStart,
            onArrowDownAtEnd: latest.current.onArrowDownAtEnd,
          }),
          progressiveMount: mount ? { hostPageId } : false,
          slots: latest.current.slots,
        }),
      });
      live = { instance, runtime };
      return live;
    };
    /** Puts the editor into the page: its view, plugins and first content. */
    const show = ({ instance, runtime }: { instance: Editor; runtime: EditorRuntime }) => {
      // A new view has no place on screen to keep: its set-up and first
      // content (the binding's load inside it) skip the view's keeping of the
      // scroll, which measured the whole page before and after.
      let release = () => {};
      try {
        instance.mount((dom: HTMLElement) => {
          element.appendChild(dom);
          release = holdScrollKeeping(dom);
        });
      } finally {
        release();
      }
      made.current = instance;
      // The menus, handle and toolbars render after the page's first paint: as
      // part of this effect they made the task that draws a long page longer.
      const overlays = () =>
        startTransition(() => {
          setEditor(instance);
          setRuntime(runtime);
        });
      // A long page's first frame is drawn before they start.
      if (long && typeof requestAnimationFrame === "function")
        requestAnimationFrame(() => setTimeout(() => live?.instance === instance && !instance.isDestroyed && overlays(), 0));
      else overlays();
      latest.current.onEditorReady?.(instance, runtime);
    };
    if (long) {
      const stopped = () => cancelled || frozen;
      const setUp = async () => {
        // Not in the task that drew the view (the page screen's, when the document was open already).
        await turn();
        if (stopped()) return;
        // A page still coming in holds its first blocks only: those were checked before, and there is nothing to read ahead.
        if (!arriving) {
          const reason = await findUnsupportedContentInSlices(fragment, schema, turn, stopped);
          if (reason === undefined || stopped()) return;
          if (reason !== null) return freeze(reason);
          // What the first load needs from the whole page is read here, in slices, the editor made in the next task and shown in the one after.
          await readAheadForLoad(fragment, parts, turn, stopped);
        }
        await turn();
        if (stopped()) return;
        const editor = create();
        await turn();
        if (stopped()) return;
        show(editor);
        if (arriving) {
          await pauseForFrame();
          await pauseForFrame();
        }
      };
      // The pieces of a page still coming in wait while the editor sets itself
      // up and draws its first screen (the first part and the batch after it).
      releaseHold = arriving ? arriving.hold() : () => {};
      void setUp().finally(() => releaseHold());
    } else {
      show(create());
    }
    return () => {
      cancelled = true;
      releaseHold();
      stopWatch();
      if (live) {
        live.runtime.destroy();
        live.instance.destroy();
        element.replaceChildren();
        if (made.current === live.instance) made.current = null;
      }
      setEditor(null);
      setRuntime(null);
    };
    // Rebuilt only for a new document, field, page key, arrow callbacks, placeholder or unsupported state.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.doc, field, props.pageKey, hasUp, hasDown, props.placeholder, unsupported, !!mount, hostPageId]);

  useEffect(() => {
    presenceSource.current?.set(props.presence ?? null);
  }, [props.presence]);

  useEffect(() => {
    if (editor && !editor.isDestroyed) editor.setEditable(props.editable ?? true);
    runtime?.editable.set(props.editable ?? true);
  }, [editor, runtime, props.editable]);

  if (unsupported) return <>{props.unsupportedFallback ?? null}</>;
  return (
    <div className="qv-editor-root">
      <div ref={host} className="qv-editor-host" />
      {runtime ? <EditorPortals runtime={runtime} /> : null}
      {runtime ? <EquationPopover runtime={runtime} /> : null}
      {runtime && editor ? <EditorMenus editor={editor} runtime={runtime} /> : null}
      {runtime && editor ? <BlockHandle editor={editor} runtime={runtime} /> : null}
      {runtime && editor ? <BlockMenu editor={editor} runtime={runtime} /> : null}
      {editor ? <RectSelect editor={editor} /> : null}
      {runtime && editor ? <LinkEditor editor={editor} runtime={runtime} /> : null}
      {runtime && editor ? <LinkToolbar editor={editor} runtime={runtime} /> : null}
      {runtime ? <DiagramFullView runtime={runtime} /> : null}
      {runtime && editor ? <TableMenu editor={editor} runtime={runtime} /> : null}
      {runtime && editor ? <FormattingToolbar editor={editor} runtime={runtime} /> : null}
      {runtime && editor ? <AiAssistPopover editor={editor} runtime={runtime} /> : null}
      {editor ? <TouchToolbar editor={editor} runtime={runtime} keyboardSignal={props.keyboardSignal} /> : null}
      {editor ? props.children : null}
    </div>
  );
});
