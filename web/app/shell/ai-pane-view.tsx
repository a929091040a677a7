// The "Ask AI" pane: an aside beside the content, or a sheet in narrow windows.
import type { ReactNode } from "react";
import { MessageCircle, X } from "lucide-react";
import { Button } from "@/app/kit/button";
import { Sheet, SheetContent, SheetDescription, SheetTitle } from "@/app/kit/sheet";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/kit/tooltip";
import { useObservable } from "@/app/kit/observable";
import { AI_PANE_WIDTH, AI_PANE_WIDTH_KEY } from "@/app/shell/local-settings";
import { ResizeHandle, useStoredWidth } from "@/app/shell/resize-handle";
import type { AiPaneController } from "@/app/shell/ai-pane";

export interface AiPaneViewProps {
  pane: AiPaneController;
  narrow: boolean;
  /** The chat panel in its pane form; the pane says so when the chat is not available. */
  panel?: ReactNode;
}

function EmptyPanel({ onClose }: { onClose: () => void }) {
  return (
    <div className="flex h-full flex-col">
      <div className="flex h-11 shrink-0 items-center justify-between px-3 text-sm font-medium">
        Ask AI
        <Button variant="ghost" size="icon" aria-label="Close" onClick={onClose}>
          <X />
        </Button>
      </div>
      <p className="p-4 text-sm text-muted-foreground">The AI chat isn't available in this version yet.</p>
    </div>
  );
}

export function AiPaneView({ pane, narrow, panel }: AiPaneViewProps) {
  const open = useObservable(pane.open);
  const [width, setWidth] = useStoredWidth(AI_PANE_WIDTH_KEY, AI_PANE_WIDTH);
  const content = panel ?? <EmptyPanel onClose={pane.close} />;
  if (narrow) {
    return (
      <Sheet open={open} onOpenChange={(next) => (next ? undefined : pane.close())}>
        <SheetContent side="right" className="w-full max-w-lg p-0" showCloseButton={false}>
          <SheetTitle className="sr-only">Ask AI</SheetTitle>
          <SheetDescription className="sr-only">Chat with AI about your selected blocks and notes.</SheetDescription>
          {content}
        </SheetContent>
      </Sheet>
    );
  }
  if (!open) return null;
  return (
    <aside aria-label="Ask AI pane" className="relative h-full shrink-0 border-l border-border bg-background" style={{ width }}>
      <ResizeHandle label="Resize AI pane" width={width} range={AI_PANE_WIDTH} direction={-1} onWidth={setWidth} className="-left-0.75" />
      {content}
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
