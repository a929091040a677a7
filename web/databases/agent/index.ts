// Checked input from the assistant: cell values, schema edits and view settings.
export { AgentInputError, findProperty, type AgentInputCode } from "./errors";
export { DATE_HINT, readAgentDate } from "./dates";
export { resolvePeople, type Member } from "./people";
export { planCell, applyCellPlan, type CellPlan, type PlannedOption, type PlanOptions, type CreatedOption } from "./cell-plan";
export {
  planSchemaEdit,
  applySchemaEdit,
  applyInitialSchema,
  type SchemaEdit,
  type SchemaEditPlan,
  type SchemaContext,
  type SchemaEditResult,
} from "./schema-edit";
export { readViewSpec, viewForAssistant, assistantOperators, type ViewSpecParts, type AssistantView, type ColumnSpec } from "./view-spec";
