// The JSON form of a block tree (ProseMirror's node JSON).

export interface JsonMark {
  type: string;
  attrs?: Record<string, unknown>;
}

export interface JsonNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: JsonNode[];
  text?: string;
  marks?: JsonMark[];
}

/** A whole page body: `doc` holding block groups. */
export type PageDoc = JsonNode;

export type TextAlign = "left" | "center" | "right";

export const TEXT_ALIGNS: readonly TextAlign[] = ["left", "center", "right"];

export function isTextAlign(value: unknown): value is TextAlign {
  return value === "left" || value === "center" || value === "right";
}
