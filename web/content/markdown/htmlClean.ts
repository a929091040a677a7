// The cleaning pass over pasted or imported HTML: unsafe and useless parts
// removed, other applications' markup turned into what the converter reads.
import type { Element, ElementContent, Root, RootContent, Text } from "hast";
import { toText } from "hast-util-to-text";
import { isColorName } from "@/content/blocks/colors";
import { hrefScheme, isWebHref } from "@/content/blocks/hrefs";
import { splitLeadingEmoji } from "./emoji";
import { LIGHT_BULB } from "./callouts";

const DROPPED = new Set([
  "script", "style", "noscript", "template", "meta", "link", "head", "title",
  "svg", "iframe", "object", "embed", "button",
]);
const BLOCKS = new Set([
  "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol", "blockquote", "pre", "table",
  "tbody", "thead", "tfoot", "tr", "section", "article", "header", "footer", "figure", "figcaption", "aside", "dl", "dt", "dd",
]);
const DATA_IMAGE = /^data:image\/(?:png|jpeg|gif|webp|avif)[;,]/i;

type Node = ElementContent;

const el = (tagName: string, properties: Element["properties"], children: Node[]): Element => ({
  type: "element",
  tagName,
  properties,
  children,
});

function classes(node: Element): string[] {
  const c: unknown = node.properties.className;
  return Array.isArray(c) ? c.map(String) : typeof c === "string" ? c.split(/\s+/) : [];
}

function style(node: Element): Record<string, string> {
  const out: Record<string, string> = {};
  for (const part of String(node.properties.style ?? "").split(";")) {
    const at = part.indexOf(":");
    if (at > 0) out[part.slice(0, at).trim().toLowerCase()] = part.slice(at + 1).trim().toLowerCase();
  }
  return out;
}

function cleanAttributes(node: Element): boolean {
  for (const key of Object.keys(node.properties)) {
    if (/^on/i.test(key)) delete node.properties[key];
  }
  if (node.properties.href !== undefined && !isWebHref(String(node.properties.href)) && hrefScheme(String(node.properties.href)) !== null) {
    delete node.properties.href;
  }
  if (node.properties.src !== undefined) {
    const src = String(node.properties.src);
    const scheme = hrefScheme(src);
    const ok = scheme === null || scheme === "http" || scheme === "https" || (scheme === "data" && DATA_IMAGE.test(src.replace(/[\u0000-\u0020]/g, "")));
    if (!ok) {
      if (node.tagName === "img") return false;
      delete node.properties.src;
    }
  }
  return true;
}

/** Wraps content in formatting for a styled span. */
function styledSpan(node: Element, inLink: boolean): Node[] {
  const s = style(node);
  const decoration = `${s["text-decoration"] ?? ""} ${s["text-decoration-line"] ?? ""}`;
  const weight = s["font-weight"] ?? "";
  const numeric = Number(weight);
  let content: Node[] = [node];
  if (!node.properties.dataTextColor && !node.properties.dataColor) content = node.children;
  if (decoration.includes("underline") && !inLink) content = [el("u", {}, content)];
  if (decoration.includes("line-through")) content = [el("s", {}, content)];
  if (s["font-style"] === "italic") content = [el("em", {}, content)];
  if (weight === "bold" || weight === "bolder" || (Number.isFinite(numeric) && numeric >= 600)) content = [el("strong", {}, content)];
  return content;
}

function columnWidth(node: Element): number | null {
  const ratio = Number(node.properties.dataNotionColumnRatio);
  if (Number.isFinite(ratio) && ratio > 0) return ratio;
  const width = style(node).width ?? "";
  const calc = /calc\(\s*\(\s*100%\s*-\s*[\d.]+px\s*\)\s*\*\s*([\d.]+)\s*\)/.exec(width);
  if (calc && Number(calc[1]) > 0) return Number(calc[1]);
  const pct = /^([\d.]+)%$/.exec(width);
  if (pct && Number(pct[1]) > 0) return Number(pct[1]) / 100;
  return null;
}

function stripLeadingEmoji(nodes: Node[]): boolean {
  for (const node of nodes) {
    if (node.type === "text") {
      if (node.value.trim() === "") continue;
      const split = splitLeadingEmoji(node.value.trimStart());
      if (!split) return false;
      node.value = split.rest;
      return true;
    }
    if (node.type === "element") return stripLeadingEmoji(node.children);
  }
  return false;
}

function removeWhere(nodes: Node[], test: (n: Element) => boolean): Node[] {
  return nodes.flatMap((n): Node[] => {
    if (n.type !== "element") return [n];
    if (test(n)) return [];
    n.children = removeWhere(n.children, test);
    return [n];
  });
}

function callout(node: Element, isFigure: boolean): Element {
  let icon: string | null = null;
  const findIcon = (nodes: Node[]): void => {
    for (const n of nodes) {
      if (icon !== null || n.type !== "element") continue;
      if (classes(n).includes("icon")) {
        icon = splitLeadingEmoji(toText(n).trim())?.emoji ?? null;
        if (icon !== null) return;
      }
      findIcon(n.children);
    }
  };
  findIcon(node.children);
  let children = removeWhere(node.children, (n) => classes(n).includes("icon"));
  if (icon === null) {
    const lead = splitLeadingEmoji(toText(el("div", {}, children)).trimStart());
    if (lead) {
      icon = lead.emoji;
      stripLeadingEmoji(children);
    }
  } else {
    // An icon element given, a repeated leading emoji is removed as well.
    const lead = splitLeadingEmoji(toText(el("div", {}, children)).trimStart());
    if (lead && lead.emoji === icon) stripLeadingEmoji(children);
  }
  children = removeWhere(children, (n) => n.tagName === "div" && toText(n).trim() === "" && !n.children.some((c) => c.type === "element" && c.tagName === "img"));
  let color = "gray";
  for (const c of classes(node)) {
    const m = /^block-color-([a-z]+)(?:_background)?$/.exec(c);
    if (m && isColorName(m[1])) {
      color = m[1];
      break;
    }
  }
  return el("qv-callout", { dataIcon: icon ?? (isFigure ? LIGHT_BULB : ""), dataColor: color }, children);
}

/** Flattens a table cell to inline content with line breaks between block parts. */
function flattenCell(cell: Element): void {
  const out: Node[] = [];
  const pushBreak = () => {
    if (out.length && !(out[out.length - 1].type === "element" && (out[out.length - 1] as Element).tagName === "br")) out.push(el("br", {}, []));
  };
  const walk = (nodes: Node[]) => {
    for (const n of nodes) {
      if (n.type !== "element") {
        out.push(n);
        continue;
      }
      if (n.tagName === "td" || n.tagName === "th") {
        out.push({ type: "text", value: " " });
        walk(n.children);
      } else if (BLOCKS.has(n.tagName)) {
        pushBreak();
        walk(n.children);
        pushBreak();
      } else out.push(n);
    }
  };
  walk(cell.children);
  while (out.length) {
    const last = out[out.length - 1];
    if ((last.type === "element" && last.tagName === "br") || (last.type === "text" && last.value.trim() === "")) out.pop();
    else break;
  }
  while (out.length && out[0].type === "element" && (out[0] as Element).tagName === "br") out.shift();
  cell.children = out;
}

function cleanChildren(parent: { children: Node[] }, inLink: boolean): void {
  const out: Node[] = [];
  for (const child of parent.children) out.push(...cleanNode(child, inLink));
  // A list directly inside a list moves into the preceding item.
  if ("tagName" in parent && (parent.tagName === "ul" || parent.tagName === "ol")) {
    const fixed: Node[] = [];
    for (const n of out) {
      if (n.type === "element" && (n.tagName === "ul" || n.tagName === "ol")) {
        const prev = [...fixed].reverse().find((f) => f.type === "element" && f.tagName === "li") as Element | undefined;
        if (prev) prev.children.push(n);
        else fixed.push(el("li", {}, [n]));
      } else fixed.push(n);
    }
    parent.children = fixed;
    return;
  }
  parent.children = out;
}

function cleanNode(node: Node, inLink: boolean): Node[] {
  if (node.type === "comment") return [];
  if (node.type !== "element") return [node];
  const tag = node.tagName;
  const cls = classes(node);
  if (DROPPED.has(tag)) return [];
  if (tag === "br" && cls.includes("Apple-interchange-newline")) return [];
  if (!cleanAttributes(node)) return [];
  cleanChildren(node, inLink || tag === "a");

  if (tag === "b") {
    const id = String(node.properties.id ?? "");
    const w = style(node)["font-weight"];
    if (id.startsWith("docs-internal-guid") || w === "normal" || w === "400") return node.children;
  }
  if (tag === "span" && node.properties.style) return styledSpan(node, inLink);
  if (tag === "div" && cls.includes("checkbox")) {
    return [el("input", { type: "checkbox", checked: cls.includes("checkbox-on") }, [])];
  }
  if (tag === "div" && cls.includes("column-list")) {
    const columns = node.children.filter((c): c is Element => c.type === "element" && c.tagName === "div" && classes(c).includes("column"));
    return [el("qv-columns", {}, columns.map((c) => el("qv-column", { dataWidth: columnWidth(c) ?? undefined }, c.children)))];
  }
  if ((tag === "ul" || tag === "ol") && cls.includes("toggle")) {
    return node.children.flatMap((li) => (li.type === "element" && li.tagName === "li" ? li.children : [li]));
  }
  if ((tag === "figure" && cls.includes("callout")) || (tag === "aside" && splitLeadingEmoji(toText(node).trimStart()))) {
    return [callout(node, tag === "figure")];
  }
  if (tag === "figure") {
    const img = node.children.find((c): c is Element => c.type === "element" && c.tagName === "img");
    const caption = node.children.find((c): c is Element => c.type === "element" && c.tagName === "figcaption");
    if (img && caption) {
      img.properties.title = toText(caption).trim();
      return [img];
    }
  }
  if (tag === "a") {
    const meaningful = node.children.filter((c) => !(c.type === "text" && c.value.trim() === ""));
    if (meaningful.length === 1 && meaningful[0].type === "element" && meaningful[0].tagName === "img") return [meaningful[0]];
  }
  if (tag === "td" || tag === "th") flattenCell(node);
  return [node];
}

export function cleanHtml(tree: Root): Root {
  const children = tree.children.filter((c): c is ElementContent => c.type !== "doctype") as Node[];
  const holder = { children };
  cleanChildren(holder, false);
  tree.children = holder.children as RootContent[];
  return tree;
}

export type { Text };
