import type { ComponentProps } from "react";
import { Tooltip as TooltipPrimitive } from "radix-ui";
import { useMediaQuery } from "./observable";
import { cn } from "./cn";

export const TOOLTIP_DELAY_MS = 400;

export function TooltipProvider({ delayDuration = TOOLTIP_DELAY_MS, ...props }: ComponentProps<typeof TooltipPrimitive.Provider>) {
  return <TooltipPrimitive.Provider delayDuration={delayDuration} {...props} />;
}

/** A tooltip; on devices without hover it opens only when its open state is controlled. */
export function Tooltip({ open, ...props }: ComponentProps<typeof TooltipPrimitive.Root>) {
  const canHover = useMediaQuery("(hover: hover)");
  const controlled = open !== undefined;
  return (
    <TooltipProvider>
      <TooltipPrimitive.Root open={controlled ? open : canHover ? undefined : false} {...props} />
    </TooltipProvider>
  );
}

export const TooltipTrigger = TooltipPrimitive.Trigger;

export function TooltipContent({ className, sideOffset = 6, children, ...props }: ComponentProps<typeof TooltipPrimitive.Content>) {
  return (
    <TooltipPrimitive.Portal>
      <TooltipPrimitive.Content
        data-slot="tooltip-content"
        sideOffset={sideOffset}
        className={cn(
          "z-(--z-popover) max-w-64 rounded-md bg-foreground px-2 py-1 text-xs text-background shadow-(--shadow-popover)",
          "animate-in fade-in-0 zoom-in-95 data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=closed]:zoom-out-95",
          className,
        )}
        {...props}
      >
        {children}
      </TooltipPrimitive.Content>
    </TooltipPrimitive.Portal>
  );
}
