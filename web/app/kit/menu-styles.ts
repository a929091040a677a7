// Class names shared by the dropdown menu and the context menu.

export const menuContentClass =
  "z-(--z-popover) min-w-44 overflow-hidden rounded-lg bg-popover p-1 text-popover-foreground shadow-(--shadow-popover) outline-none " +
  "data-[state=open]:animate-in data-[state=open]:fade-in-0 data-[state=open]:zoom-in-95 " +
  "data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=closed]:zoom-out-95";

export const menuItemClass =
  "relative flex h-8 cursor-default select-none items-center gap-2 rounded-md px-2 text-sm outline-none " +
  "data-[highlighted]:bg-hover data-[disabled]:pointer-events-none data-[disabled]:opacity-50 " +
  "data-[variant=destructive]:text-destructive [&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4";

export const menuCheckItemClass = `${menuItemClass} pl-8`;
export const menuIndicatorClass = "absolute left-2 flex size-4 items-center justify-center";
export const menuSeparatorClass = "-mx-1 my-1 h-px bg-border";
export const menuLabelClass = "px-2 py-1.5 text-xs font-medium text-muted-foreground";
