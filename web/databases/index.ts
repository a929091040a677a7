// Databases as data: the database document, its cells, rows, views and queries.
export * from "./types";
export { isInitialised, layoutVersion, nextNumber, propertiesMap, rowsMap, viewsMap, templatesMap, metaMap, ACTION_META } from "./doc";
export { foldText } from "./text";
export { parseNumberText, formatNumber } from "./numbers";
export { isDay, isInstant, dayIn, wallTimeToUtc } from "./dates";
export {
  readCell,
  readStored,
  validateCell,
  formatCell,
  formatDateValue,
  parseCellText,
  checkboxWord,
  hasValue,
  type ParseResult,
  type ParseFailure,
  type FormatOptions,
  type ParseOptions,
} from "./cells";
export { readPropertyList, getProperty } from "./schema-read";
export {
  addProperty,
  renameProperty,
  reorderProperty,
  setNumberFormat,
  setPropertyPrefix,
  deleteProperty,
  addOption,
  renameOption,
  recolorOption,
  setOptionGroup,
  reorderOption,
  deleteOption,
  autoColor,
  DEFAULT_STATUS_OPTIONS,
  type AddPropertyInput,
  type OptionInput,
} from "./schema";
export { changePropertyType, isLosslessChange, previewTypeChange, type TypeChangeResult, type TypeChangeOptions } from "./change-type";
export { initDatabase, type InitResult } from "./init";
export { readSnapshot, type DatabaseSnapshot } from "./snapshot";
export type { RowTemplate } from "./templates-read";
export {
  observeDatabase,
  observeIndexRows,
  openDatabase,
  type DatabaseChange,
  type DatabaseFacade,
  type LiveDatabase,
  type IndexRowObserver,
} from "./observe";
export { createDatabaseUndoManager, createCombinedUndo, stopCapturing, type CombinedUndo } from "./undo";
export {
  addRow,
  renameRow,
  setRowIcon,
  setRowCover,
  setCell,
  moveRows,
  trashRows,
  duplicateRow,
  moveCard,
  purgeRowRecords,
  type RowContext,
  type AddRowInput,
} from "./rows";
export {
  taskProperty,
  setTaskProperty,
  taskStage,
  taskTimes,
  addStatusProperty,
  addDateColumns,
  missingDateColumns,
  keptCheckboxNotice,
  type StatusPropertyResult,
} from "./tasks";
export { normalizePrefix, parseRowKey, parseRowNumber, isValidNumber, formatRowKey, PREFIX_MESSAGE } from "./unique-key";
export { numberRowsLocally, runLocalNumbering, applyNumbers } from "./numbering";
export { createEncryptedNumbering, databasePath, numberingConfig, type ServerRequest } from "./server-numbering";
export { lookupRowKey, type RowKeyHit, type RowKeyService, type RowKeyWorkspace } from "./row-keys";
export { migrateRows, type MigrationResult } from "./migrate";
export { createDatabaseDocument, fillFromTable, remapPerson, type CreatedDatabase } from "./create";
export * from "./views";
export * from "./agent";
export { databaseNotice } from "./notices";
