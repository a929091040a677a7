import type { ComponentProps, CSSProperties } from "react";
import { Toaster as Sonner } from "sonner";
import { useTheme } from "./theme";

export { toast } from "sonner";

export type ToasterPosition = NonNullable<ComponentProps<typeof Sonner>["position"]>;

/** The notice area; its theme follows the resolved theme. The root chooses where it sits. */
export function Toaster({ position = "bottom-right", ...props }: ComponentProps<typeof Sonner>) {
  const { resolvedTheme } = useTheme();
  return (
    <Sonner
      theme={resolvedTheme}
      position={position}
      offset={{ top: "calc(24px + env(safe-area-inset-top))", right: "calc(24px + env(safe-area-inset-right))", bottom: "calc(24px + env(safe-area-inset-bottom))", left: "calc(24px + env(safe-area-inset-left))" }}
      mobileOffset={{ top: "calc(16px + env(safe-area-inset-top))", right: "calc(16px + env(safe-area-inset-right))", bottom: "calc(16px + env(safe-area-inset-bottom))", left: "calc(16px + env(safe-area-inset-left))" }}
      className="toaster group"
      style={
        {
          "--normal-bg": "var(--popover)",
          "--normal-text": "var(--popover-foreground)",
          "--normal-border": "var(--border)",
          zIndex: "var(--z-toast)",
        } as CSSProperties
      }
      toastOptions={{
        classNames: {
          actionButton:
            "!h-7 !rounded-md !border !border-button-secondary-border !bg-button-secondary-bg !px-2.5 !text-[13px] !font-medium !text-foreground",
          cancelButton:
            "!h-7 !rounded-md !border !border-button-secondary-border !bg-button-secondary-bg !px-2.5 !text-[13px] !font-medium !text-muted-foreground",
        },
      }}
      {...props}
    />
  );
}
