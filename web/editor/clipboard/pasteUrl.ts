// The "Paste as" menu after an address pasted into an empty block: keep the
// link, show it as a card, or remove it.
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import type { MenuController } from "../runtime";
import { dispatchOwnStep } from "../ownStep";
import { placeObject } from "./files";
import { blockAround } from "../structure/tree";

export interface PasteUrlState {
  from: number;
  to: number;
  url: string;
}

export interface PasteUrlProps extends PasteUrlState {
  left: number;
  top: number;
  bottom: number;
}

export const pasteUrlKey = new PluginKey<PasteUrlState | null>("pasteUrl");

export function openPasteUrl(state: EditorState, range: PasteUrlState) {
  return state.tr.setMeta(pasteUrlKey, range);
}

export function closePasteUrl(view: EditorView): void {
  if (pasteUrlKey.getState(view.state)) view.dispatch(view.state.tr.setMeta(pasteUrlKey, null));
}

export type PasteUrlChoice = "link" | "card" | "cancel";

export function choosePasteUrl(view: EditorView, choice: PasteUrlChoice): void {
  const open = pasteUrlKey.getState(view.state);
  if (!open) return;
  if (choice === "link") return closePasteUrl(view);
  const tr = view.state.tr.setMeta(pasteUrlKey, null);
  if (choice === "cancel") {
    tr.delete(open.from, open.to);
    dispatchOwnStep(view, tr);
    return;
  }
  tr.delete(open.from, open.to);
  const block = blockAround(tr.doc.resolve(open.from));
  if (block) placeObject(tr, block.pos, tr.doc.type.schema.nodes.bookmark.create({ url: open.url }));
  dispatchOwnStep(view, tr.scrollIntoView());
}

export function pasteUrlPlugin(controller: MenuController<PasteUrlProps> | null): Plugin<PasteUrlState | null> {
  return new Plugin<PasteUrlState | null>({
    key: pasteUrlKey,
    state: {
      init: () => null,
      apply(tr, prev) {
        const meta = tr.getMeta(pasteUrlKey) as PasteUrlState | null | undefined;
        if (meta !== undefined) return meta;
        if (!prev) return null;
        const next = { from: tr.mapping.map(prev.from), to: tr.mapping.map(prev.to), url: prev.url };
        // Any caret place other than the end of the pasted text closes the menu and keeps the link.
        const sel = tr.selection;
        if (!sel.empty || sel.from !== next.to || next.from >= next.to) return null;
        return next;
      },
    },
    props: {
      handleKeyDown(view, event) {
        if (!pasteUrlKey.getState(view.state)) return false;
        if (["Shift", "Control", "Alt", "Meta"].includes(event.key)) return false;
        if (event.key === "Escape") {
          choosePasteUrl(view, "cancel");
          return true;
        }
        if (["ArrowUp", "ArrowDown", "Tab", "Enter"].includes(event.key)) {
          if (controller?.onKey?.(event)) return true;
          if (event.key === "Enter") {
            choosePasteUrl(view, "link");
            return true;
          }
          return true;
        }
        closePasteUrl(view);
        return false;
      },
    },
    view: () => ({
      update(view) {
        if (!controller) return;
        const open = pasteUrlKey.getState(view.state);
        if (!open || !view.editable) return controller.dismiss();
        try {
          const box = view.coordsAtPos(open.from);
          controller.show({ ...open, left: box.left, top: box.top, bottom: box.bottom });
        } catch {
          controller.dismiss();
        }
      },
      destroy() {
        controller?.dismiss();
      },
    }),
  });
}

