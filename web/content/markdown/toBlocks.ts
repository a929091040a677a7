// Markdown syntax trees to block trees.
import type { Blockquote, Html, Image, Link, List, ListItem, Nodes, Paragraph, PhrasingContent, Root, RootContent } from "mdast";
import { toString } from "mdast-util-to-string";
import { cleanAttachmentName, isBlobRef } from "@/content/blocks/attachment";
import { blockContainer, docFromBlocks, paragraph } from "@/content/blocks/builders";
import { flattenColumns } from "@/content/blocks/flattenColumns";
import { isWebHref } from "@/content/blocks/hrefs";
import type { JsonNode } from "@/content/blocks/types";
import { ALERT_PATTERN, LIGHT_BULB, alertColor, alertIcon } from "./callouts";
import { splitLeadingEmoji } from "./emoji";
import { gatherColumns, gatherDetails, type BlockNode, type CalloutNode, type ColumnsNode, type ToggleNode } from "./gather";
import { InlineReader, isBreakHtml, isMarkTag, pageIdOf, type ConvertContext, type Definition } from "./inline";
import { isAutolink, parseMarkdown } from "./parse";
import { readTable } from "./tableRead";
import { isTableExtrasComment, readTableExtras, type TableExtras } from "./tableExtras";
import { isSafeImageSrc } from "./imageSrc";
import type { ToBlocksOptions } from "./options";

const PHRASING = new Set([
  "text",
  "emphasis",
  "strong",
  "delete",
  "inlineCode",
  "inlineMath",
  "link",
  "linkReference",
  "break",
  "image",
  "imageReference",
  "footnoteReference",
]);

function isPhrasing(node: BlockNode): boolean {
  if (node.type === "html") return isMarkTag((node as Html).value);
  return PHRASING.has(node.type);
}

function collectDefinitions(tree: Root): Map<string, Definition> {
  const defs = new Map<string, Definition>();
  const walk = (node: Nodes) => {
    if (node.type === "definition") {
      const id = node.identifier.toLowerCase();
      if (!defs.has(id)) defs.set(id, { url: node.url, title: node.title ?? null });
    }
    if ("children" in node) for (const c of node.children) walk(c as Nodes);
  };
  walk(tree);
  return defs;
}

const inline = (nodes: readonly PhrasingContent[], ctx: ConvertContext) => new InlineReader(ctx).read(nodes);

function textBlock(type: string, content: JsonNode[], attrs: Record<string, unknown> = {}): JsonNode {
  const node: JsonNode = { type, attrs: { textAlign: "left", ...attrs } };
  if (content.length) node.content = content;
  return node;
}

const hasImage = (node: Nodes): boolean =>
  node.type === "image" || node.type === "imageReference" || ("children" in node && node.children.some((c) => hasImage(c as Nodes)));

const isBreakParagraph = (p: Paragraph) =>
  p.children.length === 1 && p.children[0].type === "html" && isBreakHtml(p.children[0].value);

/** The standalone link of a paragraph (blank text aside), if that is all it holds. */
function loneLink(p: Paragraph): Link | null {
  const meaningful = p.children.filter((c) => !(c.type === "text" && c.value.trim() === ""));
  return meaningful.length === 1 && meaningful[0].type === "link" && meaningful[0].url !== "" ? meaningful[0] : null;
}

function attachmentBlock(src: string, name: string, size: number | null, mime: string, caption: string | null | undefined): JsonNode {
  return { type: "attachment", attrs: { src, name: cleanAttachmentName(name), size, mime, caption: caption ?? "" } };
}

function standaloneLinkBlock(link: Link, ctx: ConvertContext): JsonNode | null {
  const text = toString(link);
  const answer = ctx.options.resolveLink?.(link.url, text, true) ?? null;
  if (answer) {
    if (answer.kind === "page") return { type: "pageLink", attrs: { pageId: answer.pageId } };
    if (answer.kind === "database") return { type: "database", attrs: { databaseId: answer.databaseId } };
    if (answer.kind === "attachment") return attachmentBlock(answer.src, answer.name, answer.size, answer.mime, link.title);
    if (isAutolink(link) && isWebHref(answer.url)) return { type: "bookmark", attrs: { url: answer.url } };
    return null;
  }
  const pageId = pageIdOf(link.url);
  if (pageId && link.title !== "inline") return { type: "pageLink", attrs: { pageId } };
  if (isBlobRef(link.url)) return attachmentBlock(link.url, text, null, "", link.title);
  if (isAutolink(link) && !link.url.startsWith("qv:") && isWebHref(link.url)) return { type: "bookmark", attrs: { url: link.url } };
  return null;
}

function paragraphBlocks(p: Paragraph, ctx: ConvertContext): JsonNode[] {
  const link = loneLink(p);
  if (link) {
    // A resolved link answer may still give a paragraph with the link.
    const block = standaloneLinkBlock(link, ctx);
    if (block) return [blockContainer(block)];
  }
  const out: JsonNode[] = [];
  let run: PhrasingContent[] = [];
  let pictures = 0;
  const flush = () => {
    const content = inline(run, ctx);
    run = [];
    if (content.some((n) => n.type !== "text" || n.text!.trim() !== "")) out.push(blockContainer(textBlock("paragraph", content)));
  };
  for (const child of p.children) {
    if (child.type !== "image") {
      run.push(child);
      continue;
    }
    const block = imageBlock(child, ctx);
    if (!block) {
      run.push({ type: "text", value: child.alt ?? "" });
      continue;
    }
    flush();
    out.push(blockContainer(block));
    pictures++;
  }
  if (pictures === 0) return [blockContainer(textBlock("paragraph", inline(p.children, ctx)))];
  flush();
  return out;
}

function imageBlock(image: Image, ctx: ConvertContext): JsonNode | null {
  const alt = image.alt ?? "";
  const resolver = ctx.options.resolveImage;
  let src = image.url;
  let finalAlt = alt;
  if (resolver) {
    const answer = resolver(image.url, alt);
    if (answer === null) return null;
    src = answer.src ?? image.url;
    finalAlt = answer.alt ?? alt;
  } else if (!isSafeImageSrc(src)) {
    return null;
  }
  return { type: "image", attrs: { src, alt: finalAlt, caption: image.title ?? "", width: null } };
}

function listBlocks(list: List, ctx: ConvertContext): JsonNode[] {
  return list.children.map((item: ListItem, index) => {
    const [first, ...rest] = item.children;
    let text: JsonNode[] = [];
    let children: BlockNode[] = item.children;
    if (first?.type === "paragraph" && !hasImage(first)) {
      text = isBreakParagraph(first) ? [] : inline(first.children, ctx);
      children = rest;
    }
    let block: JsonNode;
    if (typeof item.checked === "boolean") block = textBlock("checkListItem", text, { checked: item.checked });
    else if (list.ordered)
      block = textBlock("numberedListItem", text, {
        start: index === 0 && typeof list.start === "number" && list.start !== 1 ? list.start : null,
      });
    else block = textBlock("bulletListItem", text);
    return blockContainer(block, convertNodes(children, ctx));
  });
}

/** A quote's or callout's first paragraph as its text, the rest as children. */
function splitFirstParagraph(children: readonly BlockNode[], ctx: ConvertContext): { text: JsonNode[]; rest: BlockNode[] } {
  const [first, ...rest] = children;
  if (first?.type === "paragraph" && !hasImage(first)) {
    return { text: isBreakParagraph(first) ? [] : inline(first.children, ctx), rest };
  }
  return { text: [], rest: [...children] };
}

function calloutFromQuote(quote: Blockquote, ctx: ConvertContext): JsonNode | null {
  const first = quote.children[0];
  if (first?.type !== "paragraph" || first.children[0]?.type !== "text") return null;
  const lead = first.children[0].value;
  const m = ALERT_PATTERN.exec(lead);
  if (!m) return null;
  const [matched, type, explicit, title] = m;
  const restOfLead = lead.slice(matched.length);
  // The title runs to the end of the first line; what follows comes after a line break.
  const titleNodes: PhrasingContent[] = [];
  const after: PhrasingContent[] = [];
  let inTitle = matched.endsWith("\n") ? false : true;
  if (restOfLead) (inTitle ? titleNodes : after).push({ type: "text", value: restOfLead });
  for (const node of first.children.slice(1)) {
    if (inTitle && node.type === "text" && node.value.includes("\n")) {
      const at = node.value.indexOf("\n");
      titleNodes.push({ type: "text", value: node.value.slice(0, at) });
      after.push({ type: "text", value: node.value.slice(at + 1) });
      inTitle = false;
    } else if (inTitle && node.type === "break") {
      inTitle = false;
    } else (inTitle ? titleNodes : after).push(node);
  }
  let icon = alertIcon(type);
  let titleText = title;
  const emoji = splitLeadingEmoji(title);
  if (emoji) {
    icon = emoji.emoji;
    titleText = emoji.rest;
  }
  const titleInline = inline([...(titleText ? [{ type: "text", value: titleText } as PhrasingContent] : []), ...titleNodes], ctx);
  const afterInline = inline(after, ctx);
  const text = titleInline.length && afterInline.length ? [...titleInline, { type: "hardBreak" }, ...afterInline] : [...titleInline, ...afterInline];
  const block = textBlock("callout", text, { icon, color: alertColor(type, explicit) });
  return blockContainer(block, convertNodes(quote.children.slice(1), ctx));
}

function htmlBlocks(value: string): JsonNode[] {
  const html = value.trim();
  if (isBreakHtml(html)) return [blockContainer(paragraph())];
  if (html.startsWith("<!--")) return [];
  const text = html.replace(/<[^>]*>/g, "").replace(/\s*\n\s*/g, " ").trim();
  return text ? [blockContainer(paragraph([{ type: "text", text }]))] : [];
}

function convertOne(node: BlockNode, ctx: ConvertContext, extras: TableExtras | null): JsonNode[] {
  switch (node.type) {
    case "heading":
      return [blockContainer(textBlock("heading", inline(node.children, ctx), { level: Math.min(4, Math.max(1, node.depth)) }))];
    case "paragraph":
      return paragraphBlocks(node, ctx);
    case "list":
      return listBlocks(node, ctx);
    case "blockquote": {
      const callout = calloutFromQuote(node, ctx);
      if (callout) return [callout];
      const { text, rest } = splitFirstParagraph(node.children, ctx);
      return [blockContainer(textBlock("quote", text), convertNodes(rest, ctx))];
    }
    case "code": {
      const block: JsonNode = { type: "codeBlock", attrs: { language: node.lang || null, wrap: false, view: "both" } };
      if (node.value) block.content = [{ type: "text", text: node.value }];
      return [blockContainer(block)];
    }
    case "math":
      return [blockContainer({ type: "equation", attrs: { latex: node.value } })];
    case "thematicBreak":
      return [blockContainer({ type: "divider" })];
    case "table":
      return [blockContainer(readTable(node, extras, ctx))];
    case "html":
      return htmlBlocks(node.value);
    case "definition":
    case "footnoteDefinition":
    case "yaml":
      return [];
    case "qvToggle":
      return [toggleBlock(node, ctx)];
    case "qvColumns":
      return [columnsBlock(node, ctx)];
    case "qvCallout":
      return [calloutBlock(node, ctx)];
    default: {
      if ((node as { type: string }).type === "toml") return [];
      const text = toString(node as Nodes);
      return [blockContainer(paragraph(text ? [{ type: "text", text }] : []))];
    }
  }
}

function toggleBlock(node: ToggleNode, ctx: ConvertContext): JsonNode {
  if (typeof node.summary !== "string") {
    return blockContainer(textBlock("toggleListItem", inline(node.summary, ctx)), convertNodes(node.children, ctx));
  }
  const parsed = parseMarkdown(node.summary.trim()).children;
  let text: JsonNode[];
  if (parsed[0]?.type === "paragraph") text = inline(parsed[0].children, ctx);
  else text = node.summary.trim() ? [{ type: "text", text: node.summary.trim() }] : [];
  return blockContainer(textBlock("toggleListItem", text), convertNodes(node.children, ctx));
}

function columnsBlock(node: ColumnsNode, ctx: ConvertContext): JsonNode {
  const loose = convertNodes(node.before, ctx);
  const columns = node.columns.map((col, i) =>
    blockContainer({ type: "column", attrs: { width: node.widths?.[i] ?? null } }, convertNodes(col, ctx)),
  );
  return blockContainer({ type: "columnList" }, [...loose, ...columns]);
}

function calloutBlock(node: CalloutNode, ctx: ConvertContext): JsonNode {
  const { text, rest } = splitFirstParagraph(node.children, ctx);
  return blockContainer(textBlock("callout", text, { icon: node.icon || LIGHT_BULB, color: node.color }), convertNodes(rest, ctx));
}

/** Converts the nodes of one level to block containers. */
export function convertNodes(nodes: readonly BlockNode[], ctx: ConvertContext): JsonNode[] {
  const level = gatherColumns(gatherDetails(nodes));
  const out: JsonNode[] = [];
  let run: PhrasingContent[] = [];
  let extras: TableExtras | null = null;
  const flush = () => {
    if (run.length) out.push(...paragraphBlocks({ type: "paragraph", children: run }, ctx));
    run = [];
  };
  for (const node of level) {
    if (isPhrasing(node)) {
      run.push(node as PhrasingContent);
      continue;
    }
    flush();
    if (node.type === "html" && isTableExtrasComment((node as Html).value)) {
      extras = readTableExtras((node as Html).value);
      continue;
    }
    out.push(...convertOne(node, ctx, node.type === "table" ? extras : null));
    extras = null;
  }
  flush();
  return out;
}

/** A whole syntax tree as a page tree (never empty). */
export function mdastToDoc(tree: Root, options: ToBlocksOptions = {}): JsonNode {
  const ctx: ConvertContext = { options, definitions: collectDefinitions(tree) };
  return docFromBlocks(flattenColumns(convertNodes(tree.children as RootContent[], ctx)));
}
