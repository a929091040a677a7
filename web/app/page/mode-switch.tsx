// The page header's Page / Canvas switch: sets how the page is shown, with a
// one-time hint introducing the canvas.
import { useEffect, useRef, useState } from "react";
import { Button } from "@/app/kit/button";
import { useMediaQuery } from "@/app/kit/observable";
import { Popover, PopoverAnchor, PopoverContent } from "@/app/kit/popover";
import { NARROW_QUERY } from "@/app/shell/shell-context";
import { useShortcutDisplay } from "@/app/shortcuts/use-shortcut";
import { landingPage } from "@/app/start-workspace";
import { useTreeActions } from "@/app/tree/use-tree-actions";
import { useWorkspace } from "@/app/workspace-provider";
import { hintShown, markHint } from "@/content/user-doc";

const HINT = "canvasMode";
const HINT_DELAY_MS = 600;

function hintsOff(): boolean {
  try {
    return window.localStorage.getItem("qv:hints-off") === "1";
  } catch {
    return false;
  }
}

export function ModeSwitch({ pageId, mode, disabled }: { pageId: string; mode: "page" | "canvas"; disabled?: boolean }) {
  const actions = useTreeActions();
  const { userDoc } = useWorkspace();
  const shortcut = useShortcutDisplay("page-canvas");
  const canHover = useMediaQuery("(hover: hover)");
  const narrow = useMediaQuery(NARROW_QUERY);
  const [hint, setHint] = useState(false);
  const seen = useRef(false);

  const markSeen = () => {
    setHint(false);
    if (seen.current) return;
    seen.current = true;
    markHint(userDoc, HINT);
  };

  useEffect(() => {
    setHint(false);
    if (mode !== "page" || disabled || !canHover || narrow) return;
    if (hintsOff() || hintShown(userDoc, HINT) || pageId === landingPage()) return;
    const timer = window.setTimeout(() => {
      if (document.querySelector("[role=dialog], [role=alertdialog]")) return;
      if (!hintShown(userDoc, HINT)) setHint(true);
    }, HINT_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [pageId, mode, disabled, canHover, narrow, userDoc]);

  // Switching to the canvas, by the switch or the shortcut, shows the user what the hint would have.
  useEffect(() => {
    if (mode === "canvas" && !hintShown(userDoc, HINT)) {
      seen.current = true;
      markHint(userDoc, HINT);
    }
  }, [mode, userDoc]);

  const item = (value: "page" | "canvas", label: string) => (
    <button
      type="button"
      aria-pressed={mode === value}
      disabled={disabled}
      title={shortcut ? `${label} (${shortcut})` : label}
      className="h-7 rounded px-2 text-xs text-muted-foreground hover:bg-accent aria-pressed:bg-accent aria-pressed:text-foreground"
      onClick={() => {
        if (hint) markSeen();
        if (mode !== value) actions.setPageMode(pageId, value === "canvas" ? "canvas" : null);
      }}
    >
      {label}
    </button>
  );
  return (
    <Popover open={hint} onOpenChange={(open) => !open && setHint(false)}>
      <PopoverAnchor asChild>
        <div role="group" aria-label="View mode" className="flex items-center rounded-md border border-border p-0.5" data-mode-switch="">
          {item("page", "Page")}
          {item("canvas", "Canvas")}
        </div>
      </PopoverAnchor>
      <PopoverContent
        side="bottom"
        align="end"
        sideOffset={8}
        className="w-64"
        data-canvas-mode-hint=""
        onOpenAutoFocus={(e) => e.preventDefault()}
        onEscapeKeyDown={markSeen}
      >
        <p className="text-sm font-medium">Canvas mode</p>
        <p className="mt-1 text-sm text-muted-foreground">See this page as an infinite canvas with notes, shapes and drawings.</p>
        <div className="mt-3 flex items-center justify-between gap-2">
          <span className="text-xs text-muted-foreground">{shortcut}</span>
          <Button size="sm" onClick={markSeen}>
            Got it
          </Button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
