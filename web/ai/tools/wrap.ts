// What the model reads of a tool answer: every text taken from the workspace
// (titles, paths, content, cells, snippets, canvas texts, link context) is
// wrapped as note content, so a note cannot pass itself off as instructions.
// The chat's cards read the plain answer.
import { wrapNoteContent } from "@/ai/assist";

/** Fields whose text comes from the workspace. */
const WORKSPACE_TEXT = new Set([
  "title",
  "path",
  "snippet",
  "content",
  "context",
  "cells",
  "before",
  "after",
  "text",
  "name",
  "dbTitle",
  "pageTitle",
  "beforeTitle",
  "afterTitle",
  "beforeMarkdown",
  "afterMarkdown",
  "beforePath",
  "afterPath",
  "summary",
  "propertyName",
  "viewName",
  "caption",
  "descendantPreview",
  "label",
  "firstLines",
  "options",
  "reason",
]);

function wrapAll(value: unknown): unknown {
  if (typeof value === "string") return value === "" ? value : wrapNoteContent(value);
  if (Array.isArray(value)) return value.map(wrapAll);
  if (value && typeof value === "object") {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = WORKSPACE_TEXT.has(k) ? wrapAll(v) : v;
    return out;
  }
  return value;
}

function walk(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(walk);
  if (value && typeof value === "object") {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = WORKSPACE_TEXT.has(k) ? wrapAll(v) : walk(v);
    return out;
  }
  return value;
}

/** The answer as the model gets it. Errors and ids stay bare. */
export function forModel(output: unknown): { type: "json"; value: never } {
  return { type: "json", value: walk(output) as never };
}
