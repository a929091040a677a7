// Resolving the references an AFFiNE import leaves in its blocks and canvas
// elements, once the pages, databases and files of the plan exist.

import { blockContainer, paragraph } from "@/content/blocks/builders";
import type { JsonNode } from "@/content/blocks/types";
import { AFFINE_BLOB, AFFINE_PAGE } from "./affine-blocks";
import type { StoredFile } from "./resolve";
import type { CanvasPlan } from "./types";

export interface AffineTargets {
  /** The imported page of an AFFiNE page id. */
  page(guid: string): string | undefined;
  /** The title of an AFFiNE page, trashed ones included. */
  title(guid: string): string | undefined;
  /** The stored file of a blob key. */
  file(key: string): StoredFile | undefined;
  /** The node made for a plan key (databases). */
  node(key: string): string | undefined;
}

const italic = (text: string): JsonNode => paragraph([{ type: "text", text, marks: [{ type: "italic" }] }]);

/** A resolver for one page; `failures` counts the references it could not resolve. */
export class AffineRefs {
  failures = 0;
  constructor(private readonly targets: AffineTargets) {}

  private titleOf(guid: string): string {
    return this.targets.title(guid) || "Untitled";
  }

  private block(node: JsonNode): JsonNode {
    const a = node.attrs ?? {};
    switch (node.type) {
      case "image":
      case "attachment": {
        const src = String(a.src ?? "");
        if (!src.startsWith(AFFINE_BLOB)) return node;
        const file = this.targets.file(src.slice(AFFINE_BLOB.length));
        if (!file) {
          this.failures++;
          return italic(node.type === "image" ? "Image not imported" : "File not imported");
        }
        if (node.type === "image") return { ...node, attrs: { ...a, src: `blob:${file.hash}` } };
        return { ...node, attrs: { ...a, src: `blob:${file.hash}`, size: file.size, mime: a.mime ? a.mime : file.mime } };
      }
      case "pageLink": {
        const ref = String(a.pageId ?? "");
        if (!ref.startsWith(AFFINE_PAGE)) return node;
        const guid = ref.slice(AFFINE_PAGE.length);
        const id = this.targets.page(guid);
        if (id) return { ...node, attrs: { ...a, pageId: id } };
        this.failures++;
        return paragraph([{ type: "text", text: this.titleOf(guid) }]);
      }
      case "database": {
        const key = String(a.databaseId ?? "");
        if (!key.startsWith("affine-db:")) return node;
        const id = this.targets.node(key);
        if (id) return { ...node, attrs: { ...a, databaseId: id } };
        this.failures++;
        return italic("Database not imported");
      }
    }
    return node.content ? { ...node, content: this.inline(node.content) } : node;
  }

  private inline(content: JsonNode[]): JsonNode[] {
    return content.map((n) => {
      if (n.type === "pageMention") {
        const ref = String(n.attrs?.pageId ?? "");
        if (!ref.startsWith(AFFINE_PAGE)) return n;
        const guid = ref.slice(AFFINE_PAGE.length);
        const id = this.targets.page(guid);
        if (id) return { ...n, attrs: { ...n.attrs, pageId: id } };
        this.failures++;
        return { type: "text", text: this.titleOf(guid) };
      }
      if (n.type === "tableRow" || n.type === "tableCell") return n.content ? { ...n, content: this.inline(n.content) } : n;
      return n;
    });
  }

  /** A tree with its references resolved. */
  tree(node: JsonNode): JsonNode {
    if (node.type === "blockContainer" && node.content?.length) {
      const [block, ...rest] = node.content;
      const resolved = block.type === "table" ? { ...block, content: this.inline(block.content ?? []) } : this.block(block);
      return { ...node, content: [resolved, ...rest.map((c) => this.tree(c))] };
    }
    return node.content ? { ...node, content: node.content.map((c) => this.tree(c)) } : node;
  }

  /** Canvas elements with their files resolved; pictures and media whose file was not stored are dropped. */
  elements(elements: CanvasPlan["elements"]): CanvasPlan["elements"] {
    const out: CanvasPlan["elements"] = [];
    for (const e of elements) {
      const src = typeof e.src === "string" ? e.src : "";
      if (!src.startsWith(AFFINE_BLOB)) {
        out.push(e);
        continue;
      }
      const file = this.targets.file(src.slice(AFFINE_BLOB.length));
      if (!file) {
        this.failures++;
        continue;
      }
      out.push({ ...e, src: `blob:${file.hash}` });
    }
    return out;
  }
}

/** An empty tree gets one empty paragraph, as every page body holds at least one block. */
export function withBlocks(tree: JsonNode): JsonNode {
  const group = tree.content?.[0];
  if (group && (!group.content || group.content.length === 0)) return { ...tree, content: [{ type: "blockGroup", content: [blockContainer(paragraph())] }] };
  return tree;
}
