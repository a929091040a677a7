// The workspace tools of the device chat: the reading set always, the
// writing set when the user may edit.
import { jsonSchema, tool, type ToolSet } from "ai";
import { DESCRIPTIONS } from "./descriptions";
import { SCHEMAS } from "./schemas";
import { forModel } from "./wrap";
import { ToolError, type LocalToolContext } from "./context";
import { READ_TOOLS } from "./read-tools";
import { PAGE_TOOLS } from "./page-tools";
import { TREE_TOOLS } from "./tree-tools";
import { DATABASE_TOOLS } from "./database-tools";
import { CANVAS_TOOLS } from "./canvas-tools";
import { dailyTasksTool } from "./daily-tasks-tool";

export type { LocalToolContext, ToolStore, ToolChatMessage, ActivityNotifier } from "./context";
export { ToolError } from "./context";

export const READ_TOOL_NAMES = [
  "search_notes",
  "read_page",
  "list_tree",
  "list_databases",
  "query_database",
  "list_trash",
  "list_unreviewed",
  "daily_tasks",
  "list_templates",
  "read_canvas",
  "get_backlinks",
] as const;

export const EDIT_TOOL_NAMES = [
  "edit_blocks",
  "edit_canvas",
  "add_diagram",
  "restore",
  "mark_reviewed",
  "set_task_stage",
  "add_view",
  "update_view",
  "delete_view",
  "update_page",
  "create_page",
  "create_folder",
  "move_node",
  "rename_node",
  "delete_node",
  "add_database_row",
  "upsert_database_rows",
  "update_database_row",
  "trash_database_row",
  "create_database",
  "add_database_property",
  "update_database_property",
  "delete_database_property",
] as const;

type Run = (ctx: LocalToolContext, input: Record<string, unknown>) => unknown;

const RUNS: Record<string, Run> = {
  ...READ_TOOLS,
  ...PAGE_TOOLS,
  ...TREE_TOOLS,
  ...DATABASE_TOOLS,
  ...CANVAS_TOOLS,
  daily_tasks: dailyTasksTool,
};

/** Runs one tool by name; refusals come back as {error, ...ids}. */
export async function runLocalTool(ctx: LocalToolContext, name: string, input: unknown): Promise<Record<string, unknown>> {
  const run = RUNS[name];
  if (!run) return { error: `Unknown tool: ${name}` };
  const args = input && typeof input === "object" && !Array.isArray(input) ? (input as Record<string, unknown>) : {};
  try {
    return (await run(ctx, args)) as Record<string, unknown>;
  } catch (e) {
    if (e instanceof ToolError) return { error: e.message, ...e.ids };
    throw e;
  }
}

/** The tools this build offers, read and edit, for the chat's instructions. */
export function localToolNames(): { read: string[]; edit: string[] } {
  return { read: READ_TOOL_NAMES.filter((n) => RUNS[n]), edit: EDIT_TOOL_NAMES.filter((n) => RUNS[n]) };
}

export function createLocalTools(ctx: LocalToolContext): ToolSet {
  const names = (ctx.canEdit ? [...READ_TOOL_NAMES, ...EDIT_TOOL_NAMES] : [...READ_TOOL_NAMES]).filter((n) => RUNS[n]);
  const set: ToolSet = {};
  for (const name of names) {
    set[name] = tool({
      description: DESCRIPTIONS[name],
      inputSchema: jsonSchema(SCHEMAS[name] as never),
      execute: (input: unknown) => runLocalTool(ctx, name, input),
      toModelOutput: ({ output }) => forModel(output),
    });
  }
  return set;
}
