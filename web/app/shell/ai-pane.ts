// The "Ask AI" side pane: whether it is open and the blocks handed to it.
import { createObservable, type Observable } from "@/app/kit/observable";

export interface AiBlockSelection {
  pageId?: string;
  pageTitle?: string;
  blocks: unknown[];
}

export interface AiPaneSelection extends AiBlockSelection {
  /** Grows by one with every hand-over, so the chat can tell two equal selections apart. */
  requestId: number;
  /** True when the pane was closed at the hand-over: the chat starts a fresh thread. */
  startFresh: boolean;
}

export interface AiPaneController {
  readonly open: Observable<boolean>;
  readonly selection: Observable<AiPaneSelection | null>;
  openWithBlocks(selection: AiBlockSelection): void;
  openPane(): void;
  clearSelection(): void;
  toggle(): void;
  close(): void;
}

export function createAiPaneController(): AiPaneController {
  const open = createObservable(false);
  const selection = createObservable<AiPaneSelection | null>(null);
  let requestId = 0;
  return {
    open,
    selection,
    openWithBlocks(next) {
      requestId += 1;
      selection.set({ ...next, requestId, startFresh: !open.get() });
      open.set(true);
    },
    openPane() {
      selection.set(null);
      open.set(true);
    },
    clearSelection: () => selection.set(null),
    toggle: () => open.set(!open.get()),
    close: () => open.set(false),
  };
}
