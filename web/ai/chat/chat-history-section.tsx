// The "Chat history" section of Settings > AI: deleting every chat of the workspace.
import { useState } from "react";
import { Button } from "@/app/kit/button";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { deleteAllChats } from "@/ai/chat/threads";

export const DELETE_FAILED = "Couldn't delete the chats on the server. Check your connection and try again.";

export function ChatHistorySection() {
  const { workspaceId } = useWorkspace();
  const { ctx } = useStore();
  const [asking, setAsking] = useState(false);
  return (
    <div className="flex items-start justify-between gap-3" data-testid="chat-history-settings">
      <div>
        <div className="text-sm font-medium">Delete all chat history</div>
        <p className="text-[13px] text-muted-foreground">Delete every AI chat you have had in this workspace on this device.</p>
      </div>
      <Button variant="secondary" size="sm" disabled={!ctx} onClick={() => setAsking(true)}>
        Delete all
      </Button>
      <ConfirmDialog
        open={asking}
        onOpenChange={setAsking}
        title="Delete all chat history?"
        description="Delete every AI chat you've had in this workspace on this device? This can't be undone."
        confirmLabel="Delete all"
        busyLabel="Deleting…"
        onConfirm={async () => {
          if (!ctx) return;
          try {
            await deleteAllChats(workspaceId, ctx.store);
            toast.success("Chat history deleted");
          } catch {
            toast.error(DELETE_FAILED);
          }
        }}
      />
    </div>
  );
}
