// Whether a fragment holds content this editor cannot show: element names
// that are not nodes of the schema, formatting that is not a mark, embeds,
// or nodes in places the schema does not allow. Reading never writes.
import type { ContentMatch, Mark, MarkType, Node as PMNode, NodeType, Schema } from "@tiptap/pm/model";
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

// Attributes of a type that building a node checks (a validator, or no default).
const exactAttrs = new WeakMap<NodeType | MarkType, boolean>();
function needsExactAttrs(type: NodeType | MarkType): boolean {
  let known = exactAttrs.get(type);
  if (known === undefined) {
    const specs = (type.spec.attrs ?? {}) as Record<string, { default?: unknown; validate?: unknown }>;
    known = Object.values(specs).some((a) => a.validate !== undefined || !("default" in a));
    exactAttrs.set(type, known);
  }
  return known;
}

/** Builds and checks one element's subtree exactly; its type when it fits. */
function exactType(el: Y.XmlElement, schema: Schema): NodeType {
  const node = elementNode(el, schema);
  node.check();
  return node.type;
}

/**
 * The match after a text's runs inside `parent`, without building nodes, or
 * null when only building them can tell (embeds, several marks on one run,
 * marks whose attributes are checked or not allowed here).
 */
function textMatch(text: Y.XmlText, parent: NodeType, match: ContentMatch, schema: Schema): ContentMatch | null {
  let plain = true;
  let hasText = false;
  for (let item = text._start; item; item = item.right) {
    if (item.deleted) continue;
    if (item.content instanceof Y.ContentString) hasText = true;
    else if (item.content instanceof Y.ContentFormat) plain = false;
    else return null;
  }
  if (plain) return hasText ? match.matchType(schema.nodes.text) : match;
  let at: ContentMatch | null = match;
  for (const op of text.toDelta() as { insert: unknown; attributes?: Record<string, unknown> }[]) {
    if (typeof op.insert !== "string") return null;
    const names = Object.keys(op.attributes ?? {});
    if (names.length > 1) return null;
    if (names.length === 1) {
      const markName = markNameOf(names[0]);
      const type = schema.marks[markName];
      if (!type) throw new Unsupported(`unknown formatting "${markName}"`);
      if (needsExactAttrs(type) || !parent.allowsMarkType(type)) return null;
    }
    if (op.insert !== "") at = at.matchType(schema.nodes.text);
    if (!at) return null;
  }
  return at;
}

/**
 * The element's type once its subtree is known to fit. Blocks the schema
 * surely takes (known names, attributes with defaults, plain or singly marked
 * text, children in an allowed order) are walked without building nodes;
 * anything else is built and checked, which throws with the reason.
 */
function checkedType(el: Y.XmlElement, schema: Schema): NodeType {
  return finish(checkedTypeSteps(el, schema, never));
}

const never = () => false;
/** How many children are checked between two looks at the clock. */
const CLOCK_EVERY = 64;

/** `checkedType` that pauses between the children of `el` whenever `due` says so. */
function* checkedTypeSteps(el: Y.XmlElement, schema: Schema, due: () => boolean): Generator<void, NodeType> {
  const type = schema.nodes[el.nodeName];
  if (!type) throw new Unsupported(`unknown block "${el.nodeName}"`);
  if (type.isText || needsExactAttrs(type)) return exactType(el, schema);
  let match: ContentMatch | null = type.contentMatch;
  let count = 0;
  for (let item = el._start; item && match; item = item.right) {
    if (item.deleted) continue;
    const child = item.content instanceof Y.ContentType ? item.content.type : null;
    if (child instanceof Y.XmlElement) match = match.matchType(checkedType(child, schema));
    else if (child instanceof Y.XmlText) match = textMatch(child, type, match, schema);
    else match = null;
    if (++count % CLOCK_EVERY === 0 && due()) yield;
  }
  return match && match.validEnd ? type : exactType(el, schema);
}

/**
 * Why the first `count` children of the fragment's only element (a block
 * group) cannot be shown, or null when they can: the part of a page whose
 * later children are still coming in (each is checked as it comes).
 */
export function findUnsupportedInFirst(fragment: Y.XmlFragment, schema: Schema, count: number): string | null {
  const group = fragment.length === 1 ? fragment.get(0) : null;
  if (!(group instanceof Y.XmlElement)) return findUnsupportedContent(fragment, schema);
  try {
    if (!schema.nodes[group.nodeName]) throw new Unsupported(`unknown block "${group.nodeName}"`);
    let n = 0;
    for (let item = group._start; item && n < count; item = item.right) {
      if (item.deleted) continue;
      const child = item.content instanceof Y.ContentType ? item.content.type : null;
      if (!(child instanceof Y.XmlElement)) throw new Unsupported("unknown content");
      checkedType(child, schema);
      n++;
    }
    return null;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

/** Runs steps that never pause to their result. */
function finish<T>(steps: Generator<void, T>): T {
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
  }
}

/** The check of the whole fragment, pausing between blocks whenever `due` says so; its result is the reason or null. */
function* unsupportedSteps(fragment: Y.XmlFragment, schema: Schema, due: () => boolean): Generator<void, string | null> {
  if (fragment.length === 0) return null;
  try {
    const top = schema.topNodeType;
    let match: ContentMatch | null = needsExactAttrs(top) ? null : top.contentMatch;
    for (let item = fragment._start; item; item = item.right) {
      if (item.deleted || !item.countable) continue;
      const child = item.content instanceof Y.ContentType ? item.content.type : null;
      if (!(child instanceof Y.XmlElement)) throw new Unsupported("unknown content");
      const type: NodeType = yield* checkedTypeSteps(child, schema, due);
      match = match?.matchType(type) ?? null;
    }
    if (!match?.validEnd) {
      const children = (fragment.toArray() as Y.XmlElement[]).map((child) => elementNode(child, schema));
      top.create(null, children).check();
    }
    return null;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

/** Why the fragment cannot be shown, or null when it can (an empty fragment can). */
export function findUnsupportedContent(fragment: Y.XmlFragment, schema: Schema): string | null {
  return finish(unsupportedSteps(fragment, schema, never));
}

/** A check in slices gives up after this many changes of the document during it, and checks in one go. */
const MAX_RESTARTS = 3;

/**
 * The same check as `findUnsupportedContent` for a long page, in slices of
 * about `sliceMs` with `pause()` between them. A change of the document
 * between two slices starts the check again (after a few, it runs in one
 * go). Resolves to undefined once `cancelled()` says so.
 */
export async function findUnsupportedContentInSlices(
  fragment: Y.XmlFragment,
  schema: Schema,
  pause: () => Promise<void>,
  cancelled: () => boolean,
  sliceMs = 8,
): Promise<string | null | undefined> {
  const doc = fragment.doc;
  let changes = 0;
  const onChange = () => void changes++;
  doc?.on("afterTransaction", onChange);
  try {
    for (let restarts = 0; ; restarts++) {
      const seen = changes;
      let deadline = performance.now() + sliceMs;
      const due = restarts < MAX_RESTARTS ? () => performance.now() >= deadline : never;
      const steps = unsupportedSteps(fragment, schema, due);
      let next = steps.next();
      while (!next.done && changes === seen) {
        await pause();
        if (cancelled()) return undefined;
        if (changes !== seen) break;
        deadline = performance.now() + sliceMs;
        next = steps.next();
      }
      if (cancelled()) return undefined;
      if (next.done && changes === seen) return next.value;
    }
  } finally {
    doc?.off("afterTransaction", onChange);
  }
}

/**
 * The fragment as a document of the schema, built without the binding (which deletes what does not fit)
 * and without writing; null when it holds content the schema cannot show.
 */
export function readFragmentNode(fragment: Y.XmlFragment, schema: Schema): PMNode | null {
  if (findUnsupportedContent(fragment, schema) !== null) return null;
  try {
    return schema.topNodeType.create(null, (fragment.toArray() as Y.XmlElement[]).map((child) => elementNode(child, schema)));
  } catch {
    return null;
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
