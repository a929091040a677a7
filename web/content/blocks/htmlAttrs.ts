// The HTML form of node and mark attributes: "data-" plus the kebab-case
// name, written only when the value differs from its default and read back
// with its type.
import type { Attribute } from "@tiptap/core";

export type AttrKind = "string" | "number" | "boolean";

export function kebab(name: string): string {
  return name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
}

export function readTyped(raw: string | null, kind: AttrKind, fallback: unknown): unknown {
  if (raw === null) return fallback;
  switch (kind) {
    case "number": {
      if (raw.trim() === "") return fallback;
      const n = Number(raw);
      return Number.isFinite(n) ? n : fallback;
    }
    case "boolean":
      return raw === "true";
    default:
      return raw;
  }
}

interface AttrOptions {
  kind?: AttrKind;
  /** The HTML attribute name; "data-" plus the kebab-case name by default. */
  htmlName?: string;
  /** Post-processing of the parsed value (cleaning, validation). */
  read?: (value: unknown) => unknown;
  /** Write the value even when it equals the default. */
  always?: boolean;
  keepOnSplit?: boolean;
}

/** A schema attribute with its data-attribute HTML form. */
export function dataAttr(name: string, fallback: unknown, options: AttrOptions = {}): Attribute {
  const kind: AttrKind =
    options.kind ?? (typeof fallback === "number" ? "number" : typeof fallback === "boolean" ? "boolean" : "string");
  const htmlName = options.htmlName ?? `data-${kebab(name)}`;
  const read = options.read ?? ((v: unknown) => v);
  return {
    default: fallback,
    keepOnSplit: options.keepOnSplit ?? true,
    parseHTML: (element: HTMLElement) => read(readTyped(element.getAttribute(htmlName), kind, fallback)),
    renderHTML: (attributes: Record<string, unknown>) => {
      const value = attributes[name];
      if (value === null || value === undefined) return {};
      if (!options.always && value === fallback) return {};
      return { [htmlName]: String(value) };
    },
  };
}

/** Attributes as a spec record: name to data attribute. */
export function dataAttrs(spec: Record<string, unknown>): Record<string, Attribute> {
  return Object.fromEntries(Object.entries(spec).map(([name, fallback]) => [name, dataAttr(name, fallback)]));
}
