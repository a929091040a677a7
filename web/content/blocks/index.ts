// The page block schema and the readers of block trees.
export * from "./types";
export * from "./colors";
export { pageExtensions } from "./extensions";
export { pageSchema, TEXT_BLOCK_TYPES } from "./schema";
export { CALLOUT_COLOR, CALLOUT_ICON } from "./textBlocks";
export { MARK_ORDER } from "./marks";
export { assignBlockIds, blockOf, childrenOf, containerId, forEachContainer } from "./tree";
export { checkPageDoc } from "./check";
export { normalizeTable, emptyTableCell, MAX_TABLE_COLUMNS, MAX_TABLE_ROWS, type NormalizedTable } from "./normalizeTable";
export { readColumnColors, writeColumnColors, type ColumnColor } from "./columnColors";
export { cleanAttachmentName, cleanAttachmentSrc, isBlobRef } from "./attachment";
export { hrefScheme, isAllowedHref, isWebHref } from "./hrefs";
export { blockTexts, blockContentText, inlineText, type BlockText, type PageTitles } from "./blockText";
export { pageLinks, inAppTarget, LINK_KIND, type LinkKind, type PageLinkEntry, type JournalTest } from "./pageLinks";
export { CONTENT_FIELD, treeToYDoc, yDocToTree, writeTreeToFragment, fragmentToTree, fragmentToStoredTree } from "./ydoc";
export { blockContainer, docFromBlocks, paragraph, emptyParagraphBlock } from "./builders";
export { flattenColumns } from "./flattenColumns";
export { replacePageContent, isEmptyPage, seedEmptyPage, appendBlocks } from "./pageContent";
