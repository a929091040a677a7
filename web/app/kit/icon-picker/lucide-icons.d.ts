// The icon set's module of every icon component, loaded on first use.
declare module "lucide-react/dist/esm/icons/index.mjs" {
  import type { LucideIcon } from "lucide-react";
  const icons: Record<string, LucideIcon>;
  export = icons;
}

// The icon set's groups of single icons, made by the build (scripts/icon-groups.ts).
declare module "virtual:icon-groups" {
  import type { LucideIcon } from "lucide-react";
  /** Each group's icon names, separated by blanks. */
  export const names: readonly string[];
  export const loaders: readonly (() => Promise<{ default: Record<string, LucideIcon> }>)[];
}
