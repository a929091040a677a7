import type { ComponentProps } from "react";
import { Slot } from "radix-ui";
import { cva, type VariantProps } from "class-variance-authority";
import { cn } from "./cn";

export const buttonVariants = cva(
  "inline-flex shrink-0 select-none items-center justify-center gap-1.5 whitespace-nowrap rounded-md font-medium outline-none " +
    "transition-[background-color,border-color,color,box-shadow,transform] duration-(--duration-fast) ease-out " +
    "focus-visible:ring-2 focus-visible:ring-ring disabled:pointer-events-none disabled:opacity-50 " +
    "motion-safe:active:translate-y-[0.5px] [&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4",
  {
    variants: {
      variant: {
        primary:
          "border border-(--button-primary-border) bg-linear-to-b from-(--button-primary-top) to-(--button-primary-bottom) " +
          "text-primary-foreground shadow-(--shadow-button-primary) hover:brightness-105 active:shadow-(--shadow-button-pressed)",
        secondary:
          "border border-button-secondary-border bg-button-secondary-bg text-foreground shadow-(--shadow-button-secondary) " +
          "hover:bg-hover active:shadow-(--shadow-button-pressed)",
        ghost: "text-foreground hover:bg-hover active:bg-active",
        destructive: "border border-destructive bg-destructive text-white shadow-(--shadow-button) hover:brightness-105",
        link: "h-auto px-0 text-primary-text underline-offset-4 hover:underline",
      },
      size: {
        sm: "h-7 px-2.5 text-[13px]",
        md: "h-8 px-3 text-sm",
        lg: "h-9 px-4 text-sm",
        icon: "size-8 p-0",
      },
    },
    defaultVariants: { variant: "primary", size: "md" },
  },
);

export type ButtonProps = ComponentProps<"button"> & VariantProps<typeof buttonVariants> & { asChild?: boolean };

export function Button({ className, variant, size, asChild = false, type, ...props }: ButtonProps) {
  const Comp = asChild ? Slot.Root : "button";
  return (
    <Comp
      data-slot="button"
      type={asChild ? type : (type ?? "button")}
      className={cn(buttonVariants({ variant, size }), className)}
      {...props}
    />
  );
}
