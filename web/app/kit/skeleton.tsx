import type { ComponentProps } from "react";

/**
 * A placeholder block while content loads. `className` adds sizes and layout
 * to the base look (it is joined, not merged, so the busy bar of the first
 * screen costs no class merging); `pill` rounds it fully.
 */
export function Skeleton({ className, pill = false, ...props }: ComponentProps<"div"> & { pill?: boolean }) {
  const base = pill ? "animate-pulse rounded-full bg-muted" : "animate-pulse rounded-md bg-muted";
  return <div data-slot="skeleton" aria-hidden className={className ? `${base} ${className}` : base} {...props} />;
}
