// The "Add icon" and "Add cover" buttons of page-like headers (pages and
// templates), each opening its picker in a popover.
import type { ComponentProps } from "react";
import { ImagePlus, Smile } from "lucide-react";
import type { Cover } from "@/content/index-doc";
import { Button } from "@/app/kit/button";
import { IconPicker } from "@/app/kit/icon-picker/icon-picker";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { CoverPicker } from "@/app/page/cover-picker";

interface PopoverState {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function AddIconButton({
  open,
  onOpenChange,
  ...picker
}: PopoverState & Omit<ComponentProps<typeof IconPicker>, "value">) {
  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverTrigger asChild>
        <Button variant="ghost" size="sm" className="text-muted-foreground">
          <Smile />
          Add icon
        </Button>
      </PopoverTrigger>
      <PopoverContent align="start" className="w-auto p-2">
        <IconPicker {...picker} />
      </PopoverContent>
    </Popover>
  );
}

export function AddCoverButton({ open, onOpenChange, onPick }: PopoverState & { onPick: (cover: Cover) => void }) {
  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverTrigger asChild>
        <Button variant="ghost" size="sm" className="text-muted-foreground">
          <ImagePlus />
          Add cover
        </Button>
      </PopoverTrigger>
      <PopoverContent align="start" className="w-auto">
        <CoverPicker
          onPick={(c) => {
            onOpenChange(false);
            onPick(c);
          }}
        />
      </PopoverContent>
    </Popover>
  );
}
