// Turns a plain-text mention of a page's title inside one block into a page
// mention, and back. The title is tokenised and folded as the store does for
// unlinked mentions, so a block the store reports is found while its text
// stands.
import * as Y from "yjs";
import { fold, tokens } from "@/store/search-text";
import { CONTENT_FIELD } from "@/content/blocks/ydoc";

export const LINK_MENTION_ORIGIN = "link-mention";

/** One formatted run of a text node; non-text embeds count as one character. */
interface Run {
  insert: string | object;
  attributes?: Record<string, unknown>;
}

const EMBED_CHAR = "\uFFFC";
const WORD = /[\p{L}\p{N}\p{M}]+/gu;

const runText = (r: Run): string => (typeof r.insert === "string" ? r.insert : EMBED_CHAR);

/** The runs covering [from, to) of the text, embeds kept whole. */
function sliceRuns(runs: readonly Run[], from: number, to: number): Run[] {
  const out: Run[] = [];
  let at = 0;
  for (const run of runs) {
    const length = runText(run).length;
    const start = Math.max(from, at);
    const end = Math.min(to, at + length);
    if (start < end) {
      const insert = typeof run.insert === "string" ? run.insert.slice(start - at, end - at) : run.insert;
      out.push(run.attributes ? { insert, attributes: { ...run.attributes } } : { insert });
    }
    at += length;
  }
  return out;
}

function findContainer(node: Y.XmlFragment | Y.XmlElement, blockId: string): Y.XmlElement | null {
  for (const child of node.toArray()) {
    if (!(child instanceof Y.XmlElement)) continue;
    if (child.nodeName === "blockContainer" && child.getAttribute("id") === blockId) return child;
    const found = findContainer(child, blockId);
    if (found) return found;
  }
  return null;
}

/** The block's text nodes in document order, outside code blocks and nested block groups. */
function textNodes(block: Y.XmlElement): Y.XmlText[] {
  if (block.nodeName === "codeBlock") return [];
  const out: Y.XmlText[] = [];
  const walk = (el: Y.XmlElement) => {
    for (const child of el.toArray()) {
      if (child instanceof Y.XmlText) out.push(child);
      else if (child instanceof Y.XmlElement && child.nodeName !== "blockGroup" && child.nodeName !== "codeBlock") walk(child);
    }
  };
  walk(block);
  return out;
}

/** The first [start, end) in the text whose words are the title's words and carry no link or code. */
function findOccurrence(runs: readonly Run[], words: readonly string[]): [number, number] | null {
  const text = runs.map(runText).join("");
  const found = [...text.matchAll(WORD)].map((m) => ({ word: fold(m[0]), start: m.index, end: m.index + m[0].length }));
  outer: for (let i = 0; i + words.length <= found.length; i++) {
    for (let j = 0; j < words.length; j++) if (found[i + j].word !== words[j]) continue outer;
    const start = found[i].start;
    const end = found[i + words.length - 1].end;
    const marked = sliceRuns(runs, start, end).some((r) => r.attributes && ("link" in r.attributes || "code" in r.attributes));
    if (!marked) return [start, end];
  }
  return null;
}

export interface LinkedMention {
  /** Puts the replaced text back; false when the mention moved, changed or is gone. */
  undo(): boolean;
}

/**
 * Replaces the first unlinked occurrence of the title in the block with a
 * mention of the target, in one transaction. Null when the block or the
 * text is not there any more (nothing is written then).
 */
export function linkMentionInDoc(doc: Y.Doc, blockId: string, targetId: string, title: string): LinkedMention | null {
  const words = tokens(title).map(fold);
  if (words.length === 0) return null;
  const container = findContainer(doc.getXmlFragment(CONTENT_FIELD), blockId);
  const block = container?.toArray()[0];
  if (!(block instanceof Y.XmlElement)) return null;

  for (const text of textNodes(block)) {
    const runs = text.toDelta() as Run[];
    const range = findOccurrence(runs, words);
    if (!range) continue;
    const [start, end] = range;
    const length = runs.reduce((n, r) => n + runText(r).length, 0);
    const replaced = sliceRuns(runs, start, end);
    const after = sliceRuns(runs, end, length);
    const parent = text.parent as Y.XmlElement;
    const mention = new Y.XmlElement("pageMention");
    doc.transact(() => {
      const index = parent.toArray().indexOf(text);
      text.delete(start, length - start);
      let at = index + 1;
      if (start === 0) {
        parent.delete(index, 1);
        at = index;
      }
      parent.insert(at, [mention]);
      mention.setAttribute("pageId", targetId);
      if (after.length > 0) {
        const rest = new Y.XmlText();
        parent.insert(at + 1, [rest]);
        rest.applyDelta(after, { sanitize: false });
      }
    }, LINK_MENTION_ORIGIN);
    return { undo: () => unlinkMention(doc, parent, mention, targetId, replaced) };
  }
  return null;
}

function unlinkMention(doc: Y.Doc, parent: Y.XmlElement, mention: Y.XmlElement, targetId: string, replaced: Run[]): boolean {
  const children = parent.toArray();
  const index = children.indexOf(mention);
  if (index < 0 || mention.getAttribute("pageId") !== targetId) return false;
  const prev = index > 0 ? children[index - 1] : null;
  const next = index + 1 < children.length ? children[index + 1] : null;
  doc.transact(() => {
    if (prev instanceof Y.XmlText) {
      const tail = next instanceof Y.XmlText ? (next.toDelta() as Run[]) : [];
      parent.delete(index, next instanceof Y.XmlText ? 2 : 1);
      prev.applyDelta([{ retain: prev.length }, ...replaced, ...tail], { sanitize: false });
    } else if (next instanceof Y.XmlText) {
      next.applyDelta(replaced, { sanitize: false });
      parent.delete(index, 1);
    } else {
      const text = new Y.XmlText();
      parent.insert(index + 1, [text]);
      text.applyDelta(replaced, { sanitize: false });
      parent.delete(index, 1);
    }
  }, LINK_MENTION_ORIGIN);
  return true;
}
