// Markdown and HTML conversion of page trees.
export { markdownToDoc } from "./markdownToDoc";
export { docToMarkdown } from "./toMarkdown";
export { htmlToDoc } from "./htmlToDoc";
export type { ToBlocksOptions, ToMarkdownOptions, ResolvedLink, TableClamp } from "./options";
