// Mod-Shift-j: the assist popover over the selected text (or a draft at the
// caret), or, with blocks selected, the blocks handed to the chat.
import { Extension, type Editor } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import type { EditorState } from "@tiptap/pm/state";
import { docToMarkdown } from "@/content/markdown";
import { getBlockSelection, resolveBlockSelection } from "../blockSelection";
import type { EditorRuntime } from "../runtime";
import { assistRangePlugin, setAssistRange } from "./assistRange";
import type { AiAssistRequest, AskBlocksQuestion, EditorAiHost } from "./types";

export const CONTEXT_CHARS = 2000;

export function editorAiHost(runtime: EditorRuntime | null): EditorAiHost | null {
  const ai = runtime?.callbacks().ai as EditorAiHost | undefined;
  return ai && typeof ai.stream === "function" ? ai : null;
}

/** The request for the current text selection (empty for a draft at the caret). */
export function assistRequestFor(state: EditorState): AiAssistRequest {
  const { from, to } = state.selection;
  const doc = state.doc;
  const selection = from === to ? "" : docToMarkdown(doc.cut(from, to).toJSON()).trim();
  return {
    from,
    to,
    selection,
    contextBefore: doc.textBetween(0, from, "\n\n", " ").slice(-CONTEXT_CHARS),
    contextAfter: doc.textBetween(to, doc.content.size, "\n\n", " ").slice(0, CONTEXT_CHARS),
  };
}

/** Opens the assist popover when the host's AI is available; false otherwise. */
export function openAiAssist(editor: Editor, runtime: EditorRuntime | null): boolean {
  const ai = editorAiHost(runtime);
  if (!runtime || !ai || !ai.available() || !editor.isEditable) return false;
  const request = assistRequestFor(editor.state);
  editor.view.dispatch(setAssistRange(editor.state.tr, { from: request.from, to: request.to }).scrollIntoView());
  runtime.aiAssist.set(request);
  return true;
}

export function closeAiAssist(editor: Editor, runtime: EditorRuntime): void {
  runtime.aiAssist.set(null);
  if (!editor.isDestroyed) editor.view.dispatch(setAssistRange(editor.state.tr, null));
}

function preview(text: string, count: number): string {
  const t = text.replace(/\s+/g, " ").trim();
  if (!t) return count > 1 ? `${count} blocks` : "Selected block";
  return t.length > 36 ? t.slice(0, 33) + "…" : t;
}

export function blocksQuestion(state: EditorState): AskBlocksQuestion | null {
  const resolved = resolveBlockSelection(state.doc, getBlockSelection(state));
  return resolved ? questionForBlocks(resolved.roots) : null;
}

/** The question about these blocks (roots, in document order). */
export function questionForBlocks(roots: readonly { node: PmNode; id: string | null }[]): AskBlocksQuestion | null {
  if (!roots.length) return null;
  const blocks = roots.map((r) => r.node.toJSON());
  const markdown = docToMarkdown({ type: "doc", content: [{ type: "blockGroup", content: blocks }] }).trim();
  return {
    blockIds: roots.map((r) => r.id).filter((id): id is string => !!id),
    blockCount: roots.length,
    preview: preview(roots[0].node.firstChild?.textContent ?? "", roots.length),
    markdown,
    blocks,
  };
}

export interface AiAssistOptions {
  runtime: EditorRuntime | null;
}

export const AiAssist = Extension.create<AiAssistOptions>({
  name: "aiAssist",
  addOptions: () => ({ runtime: null }),
  addProseMirrorPlugins: () => [assistRangePlugin()],
  addKeyboardShortcuts() {
    return {
      "Mod-Shift-j": () => {
        const runtime = this.options.runtime;
        const ai = editorAiHost(runtime);
        const question = blocksQuestion(this.editor.state);
        if (question) {
          if (!ai?.askBlocks) return false;
          ai.askBlocks(question);
          return true;
        }
        return openAiAssist(this.editor, runtime);
      },
    };
  },
});
