// Files pasted or dropped on the editor: pictures through `uploadImage`,
// the rest through `uploadFile`, one after another, each placed like a menu's
// object block. The place is kept by block id so edits during the uploads do
// not misplace them.
import type { Node as PMNode } from "@tiptap/pm/model";
import { TextSelection, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { dispatchOwnStep } from "../ownStep";
import type { HostCallbacks } from "../hostCallbacks";
import { blockAround, blockAtPos, makeContainer, emptyParagraph } from "../structure/tree";

export const IMAGE_MIME_TYPES: ReadonlySet<string> = new Set(["image/jpeg", "image/png", "image/webp", "image/gif", "image/avif"]);

const isImage = (file: File) => IMAGE_MIME_TYPES.has(file.type);

/** The files some uploader of the host takes. */
export function uploadableFiles(files: readonly File[], host: HostCallbacks): File[] {
  return files.filter((f) => (isImage(f) ? !!host.uploadImage : !!host.uploadFile));
}

export function containerPosById(doc: PMNode, id: string): number | null {
  let found: number | null = null;
  doc.descendants((node, pos) => {
    if (found !== null) return false;
    if (node.type.name === "blockContainer" && node.attrs.id === id) {
      found = pos;
      return false;
    }
    return !node.isTextblock && !node.isAtom;
  });
  return found;
}

/**
 * Puts an object block at the block `pos`: in place of an empty paragraph
 * without children, else after it; then an empty paragraph after the object
 * (the one already there when it is empty) takes the caret. Returns the
 * position of that paragraph's container.
 */
export function placeObject(tr: Transaction, pos: number, node: PMNode): number | null {
  const block = blockAtPos(tr.doc, pos);
  if (!block) return null;
  const schema = tr.doc.type.schema;
  let objectPos: number;
  if (block.content.type.name === "paragraph" && block.content.content.size === 0 && !block.children) {
    tr.replaceWith(block.contentPos, block.contentPos + block.content.nodeSize, node);
    objectPos = block.pos;
  } else {
    tr.insert(block.end, makeContainer(schema, node));
    objectPos = block.end;
  }
  const after = objectPos + tr.doc.nodeAt(objectPos)!.nodeSize;
  const next = blockAtPos(tr.doc, after);
  const reusable = next && next.content.type.name === "paragraph" && next.content.content.size === 0 && !next.children;
  if (!reusable) tr.insert(after, makeContainer(schema, emptyParagraph(schema)));
  tr.setSelection(TextSelection.create(tr.doc, after + 2));
  return after;
}

const stem = (name: string) => name.replace(/\.[^./\\]+$/, "") || name;

/**
 * Uploads and inserts the files in order from the caret's block; resolves
 * with the number inserted. A picture the host cannot read is attached as a
 * file instead when it can; other failures skip the file.
 */
export async function insertFiles(view: EditorView, files: readonly File[], host: () => HostCallbacks): Promise<number> {
  const start = blockAround(view.state.selection.$from);
  let anchor = (start?.container.attrs.id as string | undefined) ?? null;
  let inserted = 0;
  for (const file of files) {
    const callbacks = host();
    let node: PMNode | null = null;
    const schema = view.state.schema;
    const attach = async () => {
      const stored = await callbacks.uploadFile!(file);
      return schema.nodes.attachment.create({ src: stored.src, name: stored.name, size: stored.size, mime: stored.mime });
    };
    try {
      if (isImage(file) && callbacks.uploadImage) {
        try {
          const src = await callbacks.uploadImage(file);
          node = schema.nodes.image.create({ src, alt: stem(file.name) });
        } catch (err) {
          const message = err instanceof Error ? err.message : String(err);
          if (/could not be read/i.test(message) && callbacks.uploadFile) node = await attach();
          else throw err;
        }
      } else if (!isImage(file) && callbacks.uploadFile) {
        node = await attach();
      }
    } catch {
      // The host has told the user why; the file is skipped.
      node = null;
    }
    if (!node || view.isDestroyed || anchor === null) continue;
    const pos = containerPosById(view.state.doc, anchor);
    if (pos === null) break;
    const tr = view.state.tr;
    const paragraph = placeObject(tr, pos, node);
    if (paragraph === null) break;
    anchor = (tr.doc.nodeAt(paragraph)?.attrs.id as string | undefined) ?? null;
    dispatchOwnStep(view, tr.scrollIntoView());
    inserted++;
  }
  return inserted;
}
