// The icon set's module of every icon component, loaded on first use.
declare module "lucide-react/dist/esm/icons/index.mjs" {
  import type { LucideIcon } from "lucide-react";
  const icons: Record<string, LucideIcon>;
  export = icons;
}
