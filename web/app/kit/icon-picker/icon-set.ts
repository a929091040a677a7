// The icon set, loaded on first use as one module (for the picker), with its
// icons by the names that icon values store ("chart-line", "grid-2x2"); and
// single icons, each loaded with its small group of icons rather than the
// whole set, for drawing icon values.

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
    get: (name) => {
      const component = iconNameToComponent(name);
      return byName.get(name) ?? (Object.hasOwn(components, component) ? components[component] : undefined);
    },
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

type GroupLoaders = (typeof import("virtual:icon-groups"))["loaders"];
let groups: Promise<{ loaders: GroupLoaders; groupOf: Map<string, number> }> | null = null;
const singles = new Map<string, LucideIcon | null>();

/** One icon drawn already (from the whole set or loaded on its own); null for a name known to have none. */
export function loadedIcon(name: string): LucideIcon | null | undefined {
  return loaded?.get(name) ?? singles.get(name);
}

/**
 * Loads the icon `name` without the whole set: the small module of its group
 * of icons (see scripts/icon-groups.ts). Resolves to null for an unknown name.
 */
export function loadIcon(name: string): Promise<LucideIcon | null> {
  const known = loadedIcon(name);
  if (known !== undefined) return Promise.resolve(known);
  groups ??= import("virtual:icon-groups").then(({ names, loaders }) => {
    const groupOf = new Map<string, number>();
    names.forEach((list, i) => {
      for (const n of list.split(" ")) groupOf.set(n, i);
    });
    return { loaders, groupOf };
  });
  return groups
    .then(({ loaders, groupOf }) => {
      const group = groupOf.get(name);
      if (group === undefined) return null;
      return loaders[group]().then((m) => (Object.hasOwn(m.default, name) ? m.default[name] : null));
    })
    .then(
      (icon) => {
        singles.set(name, icon);
        return icon;
      },
      (error: unknown) => {
        groups = null;
        throw error;
      },
    );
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
