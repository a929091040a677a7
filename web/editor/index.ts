// The block editor: its view, extensions, runtime and the commands other
// features (menus, block handle, page screen) build on.
export { BlockEditorView, focusEditorEnd, pageUsableEarly, type BlockEditorViewProps, type BlockEditorHandle } from "./BlockEditorView";
export { buildEditorExtensions, schemaExtensions, type EditorExtensionOptions, type ExtensionSlot } from "./extensions";
export type { HostCallbacks, EditorPresence, EditorNotice } from "./hostCallbacks";
export { createEditorRuntime, createMenuController, type EditorRuntime, type MenuController, type BlockMenuRequest } from "./runtime";
export { isBindingTransaction } from "./binding";
export { closeUndoStep } from "./collaboration";
export { dispatchOwnStep } from "./ownStep";
export { blockIndex, entryAround, isHostOnly, type BlockEntry, type BlockIndex } from "./blockIndex";
export {
  enterCommand,
  shiftEnterCommand,
  modEnterCommand,
  backspaceCommand,
  deleteCommand,
  tabCommand,
  shiftTabCommand,
  ensureTrailingParagraph,
  lastPageBlock,
  insertParagraphAfter,
} from "./structure/commands";
export { indentBlock, outdentBlock } from "./structure/indent";
export { blockAtPos, blockAround, removeBlock, type Block } from "./structure/tree";
export {
  getBlockSelection,
  resolveBlockSelection,
  selectBlocks,
  selectAllBlocks,
  setBlockSelection,
  deleteRoots,
  duplicateRoots,
  moveRoots,
  withFreshIds,
  type BlockSelection,
} from "./blockSelection";
export { setBlocksType, setBlocksColor, type BlockTypeTarget, type ColorTarget } from "./blockTransform";
export { collapsedIds, toggleCollapsed, readCollapsed, COLLAPSED_KEY_PREFIX } from "./collapse";
export { setHoveredBlock } from "./blockObjects";
export { computeListNumbers, listNumberDecorations } from "./listNumbers";
export { releaseBlocks, deferredPositions, planDeferral } from "./progressiveMount";
export { findUnsupportedContent, readFragmentNode, watchUnsupportedContent } from "./unsupported";
