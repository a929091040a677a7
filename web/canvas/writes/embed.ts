// Showing canvas frames in the page body as frame blocks.
import * as Y from "yjs";
import { blockContainer, CONTENT_FIELD, containerId, docFromBlocks, writeTreeToFragment } from "@/content/blocks";
import { CANVAS } from "@/content/origins";
import { getCanvasElement } from "../parse";

export interface EmbedOptions {
  /** "end" (the default), "start" or the id of the block to insert after. */
  after?: string;
  caption?: string;
}

function findContainer(node: Y.XmlFragment | Y.XmlElement, id: string): Y.XmlElement | undefined {
  for (const child of node.toArray()) {
    if (!(child instanceof Y.XmlElement)) continue;
    if (child.nodeName === "blockContainer" && child.getAttribute("id") === id) return child;
    const found = findContainer(child, id);
    if (found) return found;
  }
  return undefined;
}

function topGroup(body: Y.XmlFragment, which: "first" | "last"): Y.XmlElement {
  const groups = body.toArray().filter((n): n is Y.XmlElement => n instanceof Y.XmlElement && n.nodeName === "blockGroup");
  const found = which === "first" ? groups[0] : groups[groups.length - 1];
  if (found) return found;
  const group = new Y.XmlElement("blockGroup");
  body.push([group]);
  return group;
}

/** Inserts a frame block for each given frame into the page body; answers the new block ids. */
export function embedFramesInPage(doc: Y.Doc, frameIds: readonly string[], pageId: string, options: EmbedOptions = {}): string[] {
  const after = options.after ?? "end";
  const caption = typeof options.caption === "string" ? options.caption : "";
  const containers = frameIds.flatMap((id) => {
    const frame = getCanvasElement(doc, id);
    if (frame?.type !== "frame") return [];
    return [blockContainer({ type: "canvasFrame", attrs: { frameId: id, pageId, title: frame.title, caption } })];
  });
  if (containers.length === 0) return [];
  const scratch = new Y.Doc();
  const fragment = scratch.getXmlFragment(CONTENT_FIELD);
  writeTreeToFragment(fragment, docFromBlocks(containers));
  const encoded = (fragment.get(0) as Y.XmlElement).toArray().map((n) => (n as Y.XmlElement).clone());
  scratch.destroy();
  const body = doc.getXmlFragment(CONTENT_FIELD);
  let placed = false;
  doc.transact(() => {
    let target: Y.XmlElement;
    let index: number;
    if (after === "end" || after === "start") {
      target = topGroup(body, after === "end" ? "last" : "first");
      index = after === "end" ? target.length : 0;
    } else {
      const block = findContainer(body, after);
      if (!block || !(block.parent instanceof Y.XmlElement)) return;
      target = block.parent;
      index = target.toArray().indexOf(block) + 1;
    }
    target.insert(index, encoded);
    placed = true;
  }, CANVAS);
  if (!placed) return [];
  return containers.map((c) => containerId(c)!);
}
