// The icon set, loaded on first use as one module, with its icons by the
// names that icon values store ("chart-line", "grid-2x2").

import type { LucideIcon } from "lucide-react";

export interface IconSet {
  /** Every icon name, in name order. */
  names: string[];
  get(name: string): LucideIcon | undefined;
}

/** "ChartLine" → "chart-line", "Grid2x2" → "grid-2x2", "Clock12" → "clock-12". */
export function iconComponentToName(component: string): string {
  return component
    .replace(/([a-z0-9])([A-Z])/g, "$1-$2")
    .replace(/([A-Z])([A-Z][a-z])/g, "$1-$2")
    .replace(/(?<!\d)([a-zA-Z])(\d)/g, "$1-$2")
    .toLowerCase();
}

/** "chart-line" → "ChartLine". */
export function iconNameToComponent(name: string): string {
  return name
    .split("-")
    .map((part) => (part ? part[0].toUpperCase() + part.slice(1) : ""))
    .join("");
}

export function buildIconSet(components: Record<string, LucideIcon>): IconSet {
  const byName = new Map<string, LucideIcon>();
  for (const [key, component] of Object.entries(components)) {
    if (!/^[A-Z]/.test(key) || key.endsWith("Icon") || key.startsWith("Lucide")) continue;
    byName.set(iconComponentToName(key), component);
  }
  const names = [...byName.keys()].sort();
  return {
    names,
    get: (name) => byName.get(name) ?? components[iconNameToComponent(name)],
  };
}

let loading: Promise<IconSet> | null = null;
let loaded: IconSet | null = null;

export function loadIconSet(): Promise<IconSet> {
  loading ??= import("lucide-react/dist/esm/icons/index.mjs")
    .then((mod) => {
      const components = ((mod as { default?: Record<string, LucideIcon> }).default ?? mod) as Record<string, LucideIcon>;
      loaded = buildIconSet({ ...components });
      return loaded;
    })
    .catch((error: unknown) => {
      loading = null;
      throw error;
    });
  return loading;
}

/** The icon set when it has been loaded already. */
export function loadedIconSet(): IconSet | null {
  return loaded;
}

export const POPULAR_ICONS = (
  "file-text folder star heart calendar square-check bookmark book lightbulb target flag rocket house briefcase " +
  "graduation-cap code globe camera list-music image map-pin clock inbox archive tag users user settings sparkles " +
  "flame coffee shopping-cart wallet dollar-sign chart-line chart-pie list-todo layers library notebook-pen pen-tool " +
  "palette gift plane car leaf sun moon cloud zap shield lock key bell message-circle mail phone link trophy puzzle"
).split(" ");

/** Icon names with every word of the query (hyphens read as blanks). */
export function filterIcons(names: readonly string[], query: string): string[] {
  const words = query.toLowerCase().replace(/-/g, " ").split(/\s+/).filter(Boolean);
  if (words.length === 0) return [...names];
  return names.filter((name) => words.every((word) => name.includes(word)));
}
