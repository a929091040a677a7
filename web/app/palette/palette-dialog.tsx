// The command palette: a dialog near the top of the window with the search
// field, the list and the key hints.
import { BackupCommandHost } from "@/app/palette/backup-command";
import { useState } from "react";
import { Command as CommandPrimitive } from "cmdk";
import { Search } from "lucide-react";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/app/kit/dialog";
import { Kbd } from "@/app/kit/kbd";
import { useMediaQuery, useObservable } from "@/app/kit/observable";
import { detectMac } from "@/app/shortcuts";
import { paletteOpen, setPaletteOpen } from "@/app/palette/palette-state";
import { PaletteListView, TOUCH_QUERY } from "@/app/palette/palette-list-view";
import { usePaletteList } from "@/app/palette/use-palette-list";

export const PALETTE_PLACEHOLDER = "Search pages and actions";

function PaletteBody() {
  const [query, setQuery] = useState("");
  const list = usePaletteList(query, () => setPaletteOpen(false));
  return (
    <PaletteListView
      list={list}
      query={query}
      listClassName="max-h-[min(24rem,60vh)]"
      input={
        <div data-slot="command-input-wrapper" className="flex h-11 items-center gap-2 border-b border-border px-3">
          <Search className="size-4 shrink-0 text-subtle-foreground" />
          <CommandPrimitive.Input
            data-slot="command-input"
            autoFocus
            value={query}
            onValueChange={setQuery}
            placeholder={PALETTE_PLACEHOLDER}
            aria-label={PALETTE_PLACEHOLDER}
            className="h-full w-full bg-transparent text-sm outline-none placeholder:text-subtle-foreground"
          />
        </div>
      }
    />
  );
}

function Hints() {
  const touch = useMediaQuery(TOUCH_QUERY);
  if (touch) return null;
  const mod = detectMac() ? "⌘" : "Ctrl";
  const hint = (keys: string[], label: string) => (
    <span className="flex items-center gap-1">
      {keys.map((k) => (
        <Kbd key={k}>{k}</Kbd>
      ))}
      {label}
    </span>
  );
  return (
    <div className="flex items-center gap-4 border-t border-border px-3 py-2 text-xs text-muted-foreground max-md:hidden" data-testid="palette-hints">
      {hint(["↑", "↓"], "Navigate")}
      {hint(["↵"], "Open")}
      {hint([mod, "↵"], "New tab")}
      {hint(["Esc"], "Close")}
    </div>
  );
}

export function PaletteDialog() {
  const open = useObservable(paletteOpen);
  return (
    <>
      <BackupCommandHost />
      <Dialog open={open} onOpenChange={setPaletteOpen}>
        <DialogContent
          showCloseButton={false}
          data-testid="palette"
          className="top-[18%] max-w-xl translate-y-0 gap-0 overflow-hidden p-0 max-md:top-0 max-md:w-full max-md:max-w-none max-md:rounded-none"
        >
          <DialogTitle className="sr-only">Search</DialogTitle>
          <DialogDescription className="sr-only">Search pages and run actions.</DialogDescription>
          {open ? <PaletteBody /> : null}
          <Hints />
        </DialogContent>
      </Dialog>
    </>
  );
}
