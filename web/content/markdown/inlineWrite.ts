// Inline nodes and marks to Markdown inline content.
import type { PhrasingContent } from "mdast";
import type { JsonMark, JsonNode } from "@/content/blocks/types";
import { DATE_PREFIX, PAGE_PREFIX } from "./inline";
import type { ToMarkdownOptions } from "./options";

interface WriteContext {
  options: ToMarkdownOptions;
  inTable?: boolean;
}

const html = (value: string): PhrasingContent => ({ type: "html", value });
const escapeAttr = (v: string) => v.replace(/[&"<>]/g, (c) => `&#${c.charCodeAt(0)};`);

function sameMark(a: JsonMark, b: JsonMark): boolean {
  return a.type === b.type && JSON.stringify(a.attrs ?? {}) === JSON.stringify(b.attrs ?? {});
}

interface Item {
  node: JsonNode;
  marks: JsonMark[];
}

/** Peels white space off both ends so that strong, emphasis and strikethrough hold none. */
function peel(children: PhrasingContent[]): { lead: string; inner: PhrasingContent[]; trail: string } {
  const inner = [...children];
  let lead = "";
  let trail = "";
  const first = inner[0];
  if (first?.type === "text") {
    const m = /^\s+/.exec(first.value);
    if (m) {
      lead = m[0];
      inner[0] = { type: "text", value: first.value.slice(lead.length) };
    }
  }
  const last = inner[inner.length - 1];
  if (last?.type === "text") {
    const value = (inner[inner.length - 1] as { value: string }).value;
    const m = /\s+$/.exec(value);
    if (m) {
      trail = m[0];
      inner[inner.length - 1] = { type: "text", value: value.slice(0, value.length - trail.length) };
    }
  }
  return { lead, inner: inner.filter((n) => n.type !== "text" || n.value !== ""), trail };
}

function wrapMark(mark: JsonMark, children: PhrasingContent[], ctx: WriteContext): PhrasingContent[] {
  const color = String(mark.attrs?.color ?? "");
  switch (mark.type) {
    case "link": {
      const href = String(mark.attrs?.href ?? "");
      const only = children.length === 1 && children[0].type === "text" ? children[0].value : null;
      // Written as is: escaping would keep it from reading back as a link.
      if (ctx.options.selfLinksAsText && only === href && /^[a-z][a-z0-9+.-]*:[^\s<>[\]()*_`\\]+$/i.test(href)) return [html(href)];
      return [{ type: "link", url: href, title: null, children }];
    }
    case "bold":
    case "italic":
    case "strike": {
      const { lead, inner, trail } = peel(children);
      const type = mark.type === "bold" ? "strong" : mark.type === "italic" ? "emphasis" : "delete";
      const out: PhrasingContent[] = [];
      if (lead) out.push({ type: "text", value: lead });
      if (inner.length) out.push({ type, children: inner } as PhrasingContent);
      if (trail) out.push({ type: "text", value: trail });
      return out;
    }
    case "underline":
      return [html("<u>"), ...children, html("</u>")];
    case "highlight":
      return [html(`<mark data-color="${escapeAttr(color || "yellow")}">`), ...children, html("</mark>")];
    case "textColor":
      return [html(`<span data-color="${escapeAttr(color || "default")}">`), ...children, html("</span>")];
    default:
      return children;
  }
}

function leaf(item: Item, ctx: WriteContext, only: boolean, atEnd: boolean): PhrasingContent[] {
  const { node } = item;
  const o = ctx.options;
  switch (node.type) {
    case "text":
      if (item.node.marks?.some((m) => m.type === "code")) return [{ type: "inlineCode", value: node.text ?? "" }];
      return [{ type: "text", value: node.text ?? "" }];
    case "hardBreak":
      return ctx.inTable || atEnd ? [html("<br>")] : [{ type: "break" }];
    case "inlineEquation": {
      const latex = String(node.attrs?.latex ?? "");
      return [{ type: "inlineMath", value: ctx.inTable ? latex.replace(/\|/g, "\\|") : latex }];
    }
    case "pageMention": {
      const id = String(node.attrs?.pageId ?? "");
      const title = o.pageTitle?.(id) || "Untitled";
      return [{ type: "link", url: o.pageHref?.(id) || PAGE_PREFIX + id, title: only ? "inline" : null, children: [{ type: "text", value: title }] }];
    }
    case "dateMention": {
      const date = String(node.attrs?.date ?? "");
      return [{ type: "link", url: DATE_PREFIX + date, title: null, children: [{ type: "text", value: date }] }];
    }
    default:
      return [];
  }
}

function group(items: Item[], ctx: WriteContext, only: boolean, endIndex: number, offset: number): PhrasingContent[] {
  const out: PhrasingContent[] = [];
  let i = 0;
  while (i < items.length) {
    const marks = items[i].marks;
    if (marks.length === 0) {
      out.push(...leaf(items[i], ctx, only, offset + i === endIndex));
      i++;
      continue;
    }
    // Wrap the mark whose run is longest; ties go to the outermost.
    let best = marks[0];
    let bestEnd = i + 1;
    for (const m of marks) {
      let j = i + 1;
      while (j < items.length && items[j].marks.some((x) => sameMark(x, m))) j++;
      if (j > bestEnd) {
        best = m;
        bestEnd = j;
      }
    }
    const inner = items.slice(i, bestEnd).map((it) => ({ ...it, marks: it.marks.filter((x) => !sameMark(x, best)) }));
    out.push(...wrapMark(best, group(inner, ctx, only, endIndex, offset + i), ctx));
    i = bestEnd;
  }
  return out;
}

/** Inline content as Markdown phrasing nodes. */
export function writeInline(nodes: readonly JsonNode[] | undefined, ctx: WriteContext): PhrasingContent[] {
  const list = nodes ?? [];
  const items: Item[] = list.map((node) => ({
    node,
    marks: node.type === "text" ? (node.marks ?? []).filter((m) => m.type !== "code") : [],
  }));
  const endIndex = list.length - 1;
  const only = list.length === 1;
  return group(items, ctx, only, list[endIndex]?.type === "hardBreak" ? endIndex : -1, 0);
}
