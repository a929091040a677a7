import { cn } from "./cn";

/** The product mark, and in the full form the mark and the wordmark. */
export function Logo({ full = false, className, size = 24 }: { full?: boolean; className?: string; size?: number }) {
  return (
    <span role="img" aria-label="Norvane" className={cn("inline-flex items-center gap-2", className)}>
      <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden focusable="false" className="shrink-0 text-primary">
        <path d="M4 20V4l8 9V4" fill="none" stroke="currentColor" strokeWidth="2.6" strokeLinecap="round" strokeLinejoin="round" />
        <path d="M12 13l8 7V4" fill="none" stroke="currentColor" strokeWidth="2.6" strokeLinecap="round" strokeLinejoin="round" opacity="0.5" />
      </svg>
      {full && (
        <span aria-hidden className="text-[15px] font-semibold tracking-tight text-foreground">
          Norvane
        </span>
      )}
    </span>
  );
}
