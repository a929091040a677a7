// The ProseMirror schema of a page body, built once without an editor.
import { getSchema } from "@tiptap/core";
import type { Schema } from "@tiptap/pm/model";
import { pageExtensions } from "./extensions";

let cached: Schema | null = null;

export function pageSchema(): Schema {
  cached ??= getSchema(pageExtensions);
  return cached;
}

/** Block content types that hold inline content. */
export const TEXT_BLOCK_TYPES: ReadonlySet<string> = new Set([
  "paragraph",
  "heading",
  "bulletListItem",
  "numberedListItem",
  "checkListItem",
  "toggleListItem",
  "quote",
  "callout",
]);
