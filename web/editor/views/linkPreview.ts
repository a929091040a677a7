// Fetching link previews for bookmark blocks through the host: one pending
// fetch per block, the latest wins, and a result lands only on the same
// bookmark with the same address.
import { createObservable, type Observable } from "@/app/kit/observable";
import type { Node as PMNode } from "@tiptap/pm/model";
import type { EditorView } from "@tiptap/pm/view";
import type { EditorRuntime } from "../runtime";

const pendingSets = new WeakMap<EditorRuntime, Observable<ReadonlySet<string>>>();

/** The ids of the bookmark blocks whose preview is loading. */
export function pendingPreviews(runtime: EditorRuntime): Observable<ReadonlySet<string>> {
  let set = pendingSets.get(runtime);
  if (!set) pendingSets.set(runtime, (set = createObservable<ReadonlySet<string>>(new Set())));
  return set;
}

function setPending(runtime: EditorRuntime, blockId: string, on: boolean): void {
  const set = pendingPreviews(runtime);
  const next = new Set(set.get());
  if (on) next.add(blockId);
  else next.delete(blockId);
  set.set(next);
}

function findBookmark(doc: PMNode, blockId: string): { pos: number; node: PMNode } | null {
  let found: { pos: number; node: PMNode } | null = null;
  doc.descendants((node, pos) => {
    if (found) return false;
    if (node.type.name === "blockContainer" && node.attrs.id === blockId) {
      const content = node.firstChild;
      if (content?.type.name === "bookmark") found = { pos: pos + 1, node: content };
      return false;
    }
    return !node.isTextblock;
  });
  return found;
}

const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

/** Starts a preview fetch for the bookmark in block `blockId` at `url`; false when the host has no previews. */
export function fetchLinkPreview(runtime: EditorRuntime, view: EditorView, blockId: string | null, url: string): boolean {
  const host = runtime.callbacks().linkPreview;
  if (!host || !blockId) return false;
  runtime.linkPreviews.get(blockId)?.abort();
  const controller = new AbortController();
  runtime.linkPreviews.set(blockId, controller);
  setPending(runtime, blockId, true);
  const settle = (data: Awaited<ReturnType<typeof host.fetch>> | null) => {
    if (runtime.linkPreviews.get(blockId) !== controller) return;
    runtime.linkPreviews.delete(blockId);
    setPending(runtime, blockId, false);
    if (controller.signal.aborted || view.isDestroyed || !data) return;
    const target = findBookmark(view.state.doc, blockId);
    if (!target || target.node.attrs.url !== url) return;
    const attrs = { ...target.node.attrs, title: text(data.title), description: text(data.description), image: text(data.image), favicon: text(data.favicon) };
    view.dispatch(view.state.tr.setNodeMarkup(target.pos, undefined, attrs).setMeta("addToHistory", false));
  };
  host.fetch(url, controller.signal).then(settle, () => settle(null));
  return true;
}
