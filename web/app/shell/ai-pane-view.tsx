// The "Ask AI" pane: an aside beside the content, or a sheet in narrow windows.
import type { ReactNode } from "react";
import { MessageCircle } from "lucide-react";
import { Sheet, SheetContent, SheetDescription, SheetTitle } from "@/app/kit/sheet";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/kit/tooltip";
import { useObservable } from "@/app/kit/observable";
import { AI_PANE_WIDTH, AI_PANE_WIDTH_KEY } from "@/app/shell/local-settings";
import { ResizeHandle, useStoredWidth } from "@/app/shell/resize-handle";
import type { AiPaneController } from "@/app/shell/ai-pane";

export interface AiPaneViewProps {
  pane: AiPaneController;
  narrow: boolean;
  /** The chat panel in its pane form. */
  panel: ReactNode;
}

export function AiPaneView({ pane, narrow, panel }: AiPaneViewProps) {
  const open = useObservable(pane.open);
  const [width, setWidth] = useStoredWidth(AI_PANE_WIDTH_KEY, AI_PANE_WIDTH);
  if (narrow) {
    return (
      <Sheet open={open} onOpenChange={(next) => (next ? undefined : pane.close())}>
        <SheetContent side="right" className="w-full max-w-lg p-0" showCloseButton={false}>
          <SheetTitle className="sr-only">Ask AI</SheetTitle>
          <SheetDescription className="sr-only">Chat with AI about your selected blocks and notes.</SheetDescription>
          {panel}
        </SheetContent>
      </Sheet>
    );
  }
  if (!open) return null;
  return (
    <aside aria-label="Ask AI pane" className="relative h-full shrink-0 border-l border-border bg-background" style={{ width }}>
      <ResizeHandle label="Resize AI pane" width={width} range={AI_PANE_WIDTH} direction={-1} onWidth={setWidth} className="-left-0.75" />
      {panel}
    </aside>
  );
}

export function AskAiButton({ onOpen }: { onOpen: () => void }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <button
          type="button"
          aria-label="Open Ask AI"
          onClick={onOpen}
          className="fixed right-5 bottom-5 z-20 flex size-11 items-center justify-center rounded-full bg-primary text-primary-foreground shadow-(--shadow-popover)"
        >
          <MessageCircle className="size-5" />
        </button>
      </TooltipTrigger>
      <TooltipContent>Ask AI</TooltipContent>
    </Tooltip>
  );
}
