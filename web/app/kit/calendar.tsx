import type { ComponentProps } from "react";
import { DayPicker, getDefaultClassNames } from "react-day-picker";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { cn } from "./cn";
import { buttonVariants } from "./button";

/** The date picker with the kit's styling. */
export function Calendar({ className, classNames, showOutsideDays = true, ...props }: ComponentProps<typeof DayPicker>) {
  const base = getDefaultClassNames();
  return (
    <DayPicker
      data-slot="calendar"
      showOutsideDays={showOutsideDays}
      className={cn("p-2 text-sm", className)}
      classNames={{
        root: cn(base.root, "w-fit"),
        months: "relative flex flex-col gap-4 sm:flex-row",
        month: "flex flex-col gap-3",
        nav: "absolute inset-x-0 top-0 flex items-center justify-between",
        button_previous: cn(buttonVariants({ variant: "ghost", size: "icon" }), "size-7"),
        button_next: cn(buttonVariants({ variant: "ghost", size: "icon" }), "size-7"),
        month_caption: "flex h-7 items-center justify-center px-8",
        caption_label: "text-sm font-medium",
        month_grid: "w-full border-collapse",
        weekdays: "flex",
        weekday: "w-8 text-center text-xs font-normal text-muted-foreground",
        week: "mt-1 flex w-full",
        day: "relative size-8 p-0 text-center",
        day_button: cn(
          "inline-flex size-8 items-center justify-center rounded-md text-sm outline-none hover:bg-hover",
          "focus-visible:ring-2 focus-visible:ring-ring",
        ),
        today: "font-semibold text-primary-text",
        selected: "[&>button]:bg-primary [&>button]:text-primary-foreground [&>button]:hover:bg-primary",
        outside: "text-subtle-foreground opacity-60",
        disabled: "pointer-events-none opacity-40",
        range_middle: "[&>button]:rounded-none [&>button]:bg-selection [&>button]:text-foreground",
        hidden: "invisible",
        ...classNames,
      }}
      components={{
        Chevron: ({ orientation, className: chevronClass }) =>
          orientation === "left" ? <ChevronLeft className={cn("size-4", chevronClass)} /> : <ChevronRight className={cn("size-4", chevronClass)} />,
      }}
      {...props}
    />
  );
}
