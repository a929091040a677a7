// Reading Markdown text into a Markdown syntax tree, in the program's dialect.
import { fromMarkdown } from "mdast-util-from-markdown";
import { gfm } from "micromark-extension-gfm";
import { gfmFromMarkdown } from "mdast-util-gfm";
import { math } from "micromark-extension-math";
import { mathFromMarkdown } from "mdast-util-math";
import type { Link, Nodes, Root } from "mdast";

const micromarkExtensions = [gfm(), math()];
const mdastExtensions = [gfmFromMarkdown(), mathFromMarkdown()];

/** Marks links written in angle brackets as autolinks (`data.autolink`). */
function markAutolinks(tree: Nodes, source: string): void {
  if (tree.type === "link") {
    const start = tree.position?.start.offset;
    if (start !== undefined && source.charCodeAt(start) === 60 /* < */) {
      (tree as Link).data = { ...tree.data, autolink: true } as Link["data"];
    }
  }
  if ("children" in tree) for (const child of tree.children) markAutolinks(child as Nodes, source);
}

export function parseMarkdown(text: string): Root {
  const tree = fromMarkdown(text, { extensions: micromarkExtensions, mdastExtensions });
  markAutolinks(tree, text);
  return tree;
}

export function isAutolink(link: Link): boolean {
  return (link.data as { autolink?: boolean } | undefined)?.autolink === true;
}
