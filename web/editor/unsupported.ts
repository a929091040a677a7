// Whether a fragment holds content this editor cannot show: element names
// that are not nodes of the schema, formatting that is not a mark, embeds,
// or nodes in places the schema does not allow. Reading never writes.
import type { Mark, Node as PMNode, Schema } from "@tiptap/pm/model";
import { ySyncPluginKey } from "@tiptap/y-tiptap";
import * as Y from "yjs";

const HASHED_MARK = /(.*)(--[a-zA-Z0-9+/=]{8})$/;

/** The mark a formatting attribute stands for (overlapping marks carry a hash suffix). */
export function markNameOf(attribute: string): string {
  return HASHED_MARK.exec(attribute)?.[1] ?? attribute;
}

class Unsupported extends Error {}

function textNodes(text: Y.XmlText, schema: Schema): PMNode[] {
  const out: PMNode[] = [];
  for (const op of text.toDelta() as { insert: unknown; attributes?: Record<string, unknown> }[]) {
    if (typeof op.insert !== "string") throw new Unsupported("embedded content");
    const marks: Mark[] = [];
    for (const [name, attrs] of Object.entries(op.attributes ?? {})) {
      const markName = markNameOf(name);
      const type = schema.marks[markName];
      if (!type) throw new Unsupported(`unknown formatting "${markName}"`);
      marks.push(type.create(attrs as Record<string, unknown> | null));
    }
    if (op.insert !== "") out.push(schema.text(op.insert, marks));
  }
  return out;
}

function elementNode(el: Y.XmlElement, schema: Schema): PMNode {
  const type = schema.nodes[el.nodeName];
  if (!type) throw new Unsupported(`unknown block "${el.nodeName}"`);
  const children: PMNode[] = [];
  for (const child of el.toArray()) {
    if (child instanceof Y.XmlElement) children.push(elementNode(child, schema));
    else if (child instanceof Y.XmlText) children.push(...textNodes(child, schema));
    else throw new Unsupported("unknown content");
  }
  return type.create(el.getAttributes() as Record<string, unknown>, children);
}

/** Why the fragment cannot be shown, or null when it can (an empty fragment can). */
export function findUnsupportedContent(fragment: Y.XmlFragment, schema: Schema): string | null {
  if (fragment.length === 0) return null;
  try {
    const children: PMNode[] = [];
    for (const child of fragment.toArray()) {
      if (!(child instanceof Y.XmlElement)) throw new Unsupported("unknown content");
      children.push(elementNode(child, schema));
    }
    schema.topNodeType.create(null, children).check();
    return null;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

function inside(type: Y.AbstractType<unknown> | null, fragment: Y.XmlFragment): boolean {
  let current: Y.AbstractType<unknown> | null = type;
  while (current) {
    if (current === (fragment as unknown)) return true;
    current = (current._item?.parent as Y.AbstractType<unknown> | undefined) ?? null;
  }
  return false;
}

function unknownItem(item: Y.Item, schema: Schema): string | null {
  const content = item.content;
  if (content instanceof Y.ContentType) {
    const type = content.type;
    if (type instanceof Y.XmlElement) return schema.nodes[type.nodeName] ? null : `unknown block "${type.nodeName}"`;
    if (type instanceof Y.XmlText) return null;
    return "unknown content";
  }
  if (content instanceof Y.ContentFormat) {
    return schema.marks[markNameOf(content.key)] ? null : `unknown formatting "${content.key}"`;
  }
  if (content instanceof Y.ContentEmbed) return "embedded content";
  return null;
}

/**
 * Watches every transaction not made by the editor binding and reports the
 * first new item of an unknown type in the fragment. Returns the stop function.
 */
export function watchUnsupportedContent(
  fragment: Y.XmlFragment,
  schema: Schema,
  onUnsupported: (reason: string) => void,
): () => void {
  const doc = fragment.doc;
  if (!doc) return () => {};
  let reported = false;
  const handler = (tr: Y.Transaction) => {
    if (reported || tr.origin === ySyncPluginKey) return;
    for (const [client, after] of tr.afterState) {
      const before = tr.beforeState.get(client) ?? 0;
      if (after <= before) continue;
      const structs = doc.store.clients.get(client);
      if (!structs) continue;
      for (let i = Y.findIndexSS(structs, before); i < structs.length && structs[i].id.clock < after; i++) {
        const struct = structs[i];
        if (!(struct instanceof Y.Item) || struct.deleted) continue;
        if (!inside(struct.parent as Y.AbstractType<unknown>, fragment)) continue;
        const reason = unknownItem(struct, schema);
        if (reason) {
          reported = true;
          onUnsupported(reason);
          return;
        }
      }
    }
  };
  doc.on("afterTransaction", handler);
  return () => doc.off("afterTransaction", handler);
}
