// Markdown inline content to the page's inline nodes and marks.
import type { Link, LinkReference, Nodes, PhrasingContent } from "mdast";
import { toString } from "mdast-util-to-string";
import { isColorName } from "@/content/blocks/colors";
import { isAllowedHref, isWebHref } from "@/content/blocks/hrefs";
import type { JsonMark, JsonNode } from "@/content/blocks/types";
import { mergeTexts, normalizeMarks } from "./marksNormalize";
import type { ToBlocksOptions } from "./options";

export interface Definition {
  url: string;
  title: string | null;
}

export interface ConvertContext {
  options: ToBlocksOptions;
  definitions: Map<string, Definition>;
}

export const PAGE_PREFIX = "qv:page:";
export const DATE_PREFIX = "qv:date:";
const DATE = /^\d{4}-\d{2}-\d{2}$/;
const MARK_TAG = /^<(\/?)(u|mark|span)\b([^>]*)>$/i;
const BREAK_TAG = /^<br\s*\/?>$/i;
const ATTR = /([a-zA-Z_:][-a-zA-Z0-9_:.]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+))/g;

export const isBreakHtml = (html: string): boolean => BREAK_TAG.test(html.trim());
export const isMarkTag = (html: string): boolean => MARK_TAG.test(html.trim());

function tagColor(attrs: string): string | null {
  const found = new Map<string, string>();
  for (const m of attrs.matchAll(ATTR)) found.set(m[1].toLowerCase(), m[2] ?? m[3] ?? m[4] ?? "");
  for (const name of ["data-color", "data-highlight-color", "data-text-color"]) {
    const v = found.get(name);
    if (v !== undefined && isColorName(v)) return v;
  }
  return null;
}

export function pageIdOf(href: string): string | null {
  if (!href.startsWith(PAGE_PREFIX)) return null;
  const id = href.slice(PAGE_PREFIX.length);
  return id !== "" && !/\s/.test(id) ? id : null;
}

export function dateOf(href: string): string | null {
  if (!href.startsWith(DATE_PREFIX)) return null;
  const date = href.slice(DATE_PREFIX.length);
  return DATE.test(date) ? date : null;
}

interface OpenTag {
  name: string;
  mark: JsonMark | null;
}

/** Converts one run of inline content (a paragraph's, a heading's, a cell's). */
export class InlineReader {
  private out: JsonNode[] = [];
  private tags: OpenTag[] = [];

  constructor(
    private readonly ctx: ConvertContext,
    private readonly inTable = false,
  ) {}

  read(nodes: readonly PhrasingContent[] | readonly Nodes[]): JsonNode[] {
    for (const node of nodes) this.node(node as Nodes, []);
    return mergeTexts(this.out);
  }

  private marks(extra: readonly JsonMark[]): JsonMark[] {
    const fromTags = this.tags.flatMap((t) => (t.mark ? [t.mark] : []));
    return normalizeMarks([...fromTags, ...extra]);
  }

  private text(value: string, marks: readonly JsonMark[]): void {
    if (value === "") return;
    const all = this.marks(marks);
    this.out.push(all.length ? { type: "text", text: value, marks: all } : { type: "text", text: value });
  }

  private children(node: Nodes, marks: readonly JsonMark[]): void {
    if ("children" in node) for (const child of node.children) this.node(child as Nodes, marks);
  }

  private node(node: Nodes, marks: readonly JsonMark[]): void {
    switch (node.type) {
      case "text":
        this.text(node.value.replace(/[ \t]*\r?\n[ \t]*/g, " "), marks);
        return;
      case "inlineCode":
        this.text(node.value, [...marks, { type: "code" }]);
        return;
      case "strong":
        this.children(node, [...marks, { type: "bold" }]);
        return;
      case "emphasis":
        this.children(node, [...marks, { type: "italic" }]);
        return;
      case "delete":
        this.children(node, [...marks, { type: "strike" }]);
        return;
      case "inlineMath": {
        const latex = this.inTable ? node.value.replace(/\\\|/g, "|") : node.value;
        this.out.push({ type: "inlineEquation", attrs: { latex } });
        return;
      }
      case "break":
        this.out.push({ type: "hardBreak" });
        return;
      case "image":
      case "imageReference":
        this.text(node.alt ?? "", marks);
        return;
      case "link":
        this.link(node.url, node, marks);
        return;
      case "linkReference": {
        const def = this.ctx.definitions.get(node.identifier.toLowerCase());
        if (def) this.link(def.url, node, marks);
        else this.children(node, marks);
        return;
      }
      case "html":
        this.html(node.value);
        return;
      case "footnoteReference":
        return;
      default:
        if ("children" in node) this.children(node, marks);
        else if ("value" in node && typeof node.value === "string") this.text(node.value, marks);
    }
  }

  private html(value: string): void {
    const html = value.trim();
    if (BREAK_TAG.test(html)) {
      this.out.push({ type: "hardBreak" });
      return;
    }
    const m = MARK_TAG.exec(html);
    if (!m) return;
    const name = m[2].toLowerCase();
    if (m[1] === "/") {
      for (let i = this.tags.length - 1; i >= 0; i--) {
        if (this.tags[i].name === name) {
          this.tags.splice(i, 1);
          break;
        }
      }
      return;
    }
    const color = tagColor(m[3]);
    let mark: JsonMark | null = null;
    if (name === "u") mark = { type: "underline" };
    else if (name === "mark") mark = { type: "highlight", attrs: { color: color ?? "yellow" } };
    else if (color) mark = { type: "textColor", attrs: { color } };
    this.tags.push({ name, mark });
  }

  private link(url: string, node: Link | LinkReference, marks: readonly JsonMark[]): void {
    const answer = this.ctx.options.resolveLink?.(url, toString(node), false) ?? null;
    const withLink = (href: string) => [...marks, { type: "link", attrs: { href } }];
    if (answer) {
      if (answer.kind === "page") {
        this.out.push({ type: "pageMention", attrs: { pageId: answer.pageId } });
      } else if (answer.kind === "database") {
        // A database is a block of its own; within text its link keeps the text.
        this.children(node, marks);
      } else if (answer.kind === "attachment") {
        if (!answer.src) return this.children(node, marks);
        const before = this.out.length;
        this.children(node, withLink(answer.src));
        if (this.out.length === before) this.text(answer.name, withLink(answer.src));
      } else if (isWebHref(answer.url)) {
        this.children(node, withLink(answer.url));
      } else {
        this.children(node, marks);
      }
      return;
    }
    const pageId = pageIdOf(url);
    if (pageId) {
      this.out.push({ type: "pageMention", attrs: { pageId } });
      return;
    }
    const date = dateOf(url);
    if (date) {
      this.out.push({ type: "dateMention", attrs: { date } });
      return;
    }
    // Script, file and other foreign schemes keep their text without the link.
    if (url !== "" && isAllowedHref(url, true)) this.children(node, withLink(url));
    else this.children(node, marks);
  }
}

/** Trims white space at both ends of inline content. */
export function trimInline(nodes: JsonNode[]): JsonNode[] {
  const out = [...nodes];
  const first = out[0];
  if (first?.type === "text") out[0] = { ...first, text: first.text!.replace(/^\s+/, "") };
  const last = out[out.length - 1];
  if (last?.type === "text") out[out.length - 1] = { ...last, text: last.text!.replace(/\s+$/, "") };
  return out.filter((n) => n.type !== "text" || n.text !== "");
}
