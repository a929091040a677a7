// The workspace index document: tree of pages, folders and databases, trash,
// archive, journal days, workspace settings and page templates.
export * from "./types";
export { nodesMap, settingsMap, templatesMap, readSettings } from "./maps";
export {
  getNode,
  hasNode,
  listNodes,
  childIdsOf,
  childrenOf,
  ancestorIdsOf,
  ancestorsOf,
  descendantIdsOf,
  descendantsOf,
  isInTrash,
  isDatabaseRow,
  trashItems,
  inboxTarget,
  archiveTarget,
  archiveAvailable,
  nodeTitle,
  nodeTextPath,
} from "./read";
export type { Placement } from "./checks";
export {
  createNode,
  moveNode,
  renameNode,
  setNodeIcon,
  setNodeCover,
  setNodeFullWidth,
  setNodeMode,
  setEncrypted,
  setReviewed,
  setNodeOrigin,
  setSpecialFolder,
  setWorkspaceSettings,
  type CreateNodeInput,
  type WorkspaceSettingsInput,
} from "./write";
export { trashNode, restoreNode, deleteNodeForever, type DeletedNodes } from "./trash";
export { archiveNode, unarchiveNode } from "./archive";
export { openJournalDay, previousJournalDate, JOURNAL_LOOKBACK_DAYS } from "./journal-days";
export { setupWorkspace, type SetupInput, type SetupResult } from "./setup";
export { welcomeMarkdown } from "./welcome";
export { repairTree, repairTreeAround, startTreeRepair, type RepairReport, type TreeRepairOptions } from "./repair";
export { createIndexUndoManager } from "./undo";
export { treeView, type TreeView } from "./tree-view";
export { compactNodeMaps } from "./compact";
