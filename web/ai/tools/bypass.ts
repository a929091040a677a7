// Whether a call that would stop at a confirmation card may act at once:
// the user's own words in their latest message, or the device setting.
import type { LocalToolContext, ToolChatMessage } from "./context";

export type DoneWithoutAsking = { reason: "quote"; quote: string } | { reason: "setting" };

export const QUOTE_MIN = 8;

const normal = (text: string) => text.replace(/\s+/g, " ").trim().toLowerCase();

/** The last message the user wrote themselves (follow-ups from cards do not count). */
export function lastUserMessage(messages: readonly ToolChatMessage[]): string | null {
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.role === "user" && m.source !== "follow_up") return m.content;
  }
  return null;
}

/**
 * `irreversible` calls (deleting a property or its values, replacing or
 * deleting structured blocks, canvas deletes) never act on a quote: words
 * the model says the user wrote are too easy to steer from note content.
 */
export function bypass(
  ctx: Pick<LocalToolContext, "messages" | "allowWithoutAsking">,
  input: { confirm?: unknown; userInstruction?: unknown },
  irreversible = false,
): DoneWithoutAsking | null {
  if (!irreversible && input.confirm === true && typeof input.userInstruction === "string") {
    const quote = normal(input.userInstruction);
    const last = lastUserMessage(ctx.messages());
    if (quote.length >= QUOTE_MIN && last !== null && normal(last).includes(quote)) {
      return { reason: "quote", quote: input.userInstruction.trim() };
    }
  }
  return ctx.allowWithoutAsking ? { reason: "setting" } : null;
}
