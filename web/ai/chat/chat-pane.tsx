// The chat in the shell's "Ask AI" pane, with the blocks the editor handed over.
import { useObservable } from "@/app/kit/observable";
import { useShell } from "@/app/shell/shell-context";
import { ChatPanel } from "@/ai/chat/chat-panel";

export function ChatPane({ pageId, encryptedPage = false }: { pageId: string | null; encryptedPage?: boolean }) {
  const { aiPane } = useShell();
  const selection = useObservable(aiPane.selection);
  return <ChatPanel variant="pane" currentPageId={pageId} encryptedPage={encryptedPage} selection={selection} onClearSelection={aiPane.clearSelection} onClose={aiPane.close} />;
}
