// Views: records, operators, filters, search, sorting, grouping and queries.
export * from "./record";
export { viewColumns, type Column } from "./columns";
export * from "./operators";
export { type QueryContext, todayIn, periodRange } from "./context";
export { buildTest, INVALID } from "./conditions";
export { filterRows, searchRows } from "./filter";
export { sortRows } from "./sort";
export { groupRows, NONE_GROUP, type Group } from "./group";
export { queryView, newQueryMemo, type QueryResult, type QueryOptions, type QueryMemo } from "./query";
export { queryDependencies, queryCacheKey, createViewQuery, dependsOnToday } from "./deps";
export {
  addView,
  renameView,
  duplicateView,
  deleteView,
  setViewType,
  setFilter,
  setSorts,
  setGroupBy,
  setWrap,
  setColumn,
  reorderColumn,
  defaultGroupProperty,
  isGroupable,
  GROUPABLE_TYPES,
  MAX_CONDITIONS,
  MAX_SORTS,
} from "./ops";
export { createViewOverrides, type ViewOverride, type ViewOverrides } from "./overrides";
