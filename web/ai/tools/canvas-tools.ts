// Canvas tools of the assistant.
import type { LocalToolContext } from "./context";

type Run = (ctx: LocalToolContext, input: Record<string, unknown>) => unknown;

export const CANVAS_TOOLS: Record<string, Run> = {};
