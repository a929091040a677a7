// "/w/$workspaceId/chat": the full chat screen.
import { TopBar } from "@/app/shell/top-bar";
import { ChatPanel } from "@/ai/chat/chat-panel";

export function ChatScreen() {
  return (
    <div className="flex h-full min-h-0 flex-col">
      <TopBar />
      <div className="min-h-0 flex-1">
        <ChatPanel variant="page" />
      </div>
    </div>
  );
}
