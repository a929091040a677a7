// Checked block edits of page documents and change lists between page versions.
export { applyBlockOps } from "./apply";
export { changesById, changesByContent } from "./changes";
export { withFreshIds } from "./fresh-ids";
export {
  BlockEditError,
  MAX_BLOCK_OPS,
  STRUCTURED_BLOCK_TYPES,
  type BlockEditCode,
  type BlockOp,
  type BlockOpsOptions,
  type BlockOpsResult,
  type ChangeStep,
} from "./types";
