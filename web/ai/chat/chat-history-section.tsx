// The "Chat history" section of Settings > AI: syncing chats across devices
// (when the server offers it) and deleting every chat of the workspace.
import { useState } from "react";
import { Button } from "@/app/kit/button";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { setAiChatSync, aiChatSync } from "@/content/user-doc";
import { useUserState } from "@/app/sidebar/use-user-state";
import { SwitchRow } from "@/ai/settings/switch-row";
import { chatApi } from "@/ai/chat/chat-api";
import { deleteAllChats, deleteServerCopies } from "@/ai/chat/threads";
import { useChatSyncSetting } from "@/ai/chat/use-chat-sync";

export const DELETE_FAILED = "Couldn't delete the chats on the server. Check your connection and try again.";

function StopSyncDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { workspaceId, userDoc } = useWorkspace();
  const { ctx } = useStore();
  const [busy, setBusy] = useState(false);
  const turnOff = () => {
    setAiChatSync(userDoc, false);
    onOpenChange(false);
  };
  const deleteToo = async () => {
    if (!ctx) return;
    setBusy(true);
    try {
      await deleteServerCopies(workspaceId, ctx.store, chatApi(workspaceId));
      turnOff();
    } catch {
      toast.error(DELETE_FAILED);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !busy && onOpenChange(o)}>
      <DialogContent showCloseButton={false} className="max-w-md">
        <DialogHeader>
          <DialogTitle>Stop syncing chat history?</DialogTitle>
          <DialogDescription>New chats stay on this device. The chats already on the server stay there until you delete them.</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="secondary" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="secondary" disabled={busy || !ctx} onClick={() => void deleteToo()}>
            {busy ? "Deleting…" : "Delete them from the server too"}
          </Button>
          <Button disabled={busy} onClick={turnOff}>
            Turn off
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function ChatHistorySection() {
  const { workspaceId, userDoc } = useWorkspace();
  const { ctx } = useStore();
  const { available } = useChatSyncSetting();
  const setting = useUserState(userDoc, aiChatSync);
  const [asking, setAsking] = useState(false);
  const [stopping, setStopping] = useState(false);
  const where = available ? "in this workspace, on all your devices" : "in this workspace on this device";
  return (
    <div data-testid="chat-history-settings">
      {available ? (
        <SwitchRow
          label="Sync chat history across devices"
          description="Keep your chats on the server so you can continue them on your other devices. Only you can see them."
          checked={setting}
          onChange={(on) => (on ? setAiChatSync(userDoc, true) : setStopping(true))}
        />
      ) : null}
      <div className="flex items-start justify-between gap-3 py-2">
        <div>
          <div className="text-sm font-medium">Delete all chat history</div>
          <p className="text-[13px] text-muted-foreground">{available ? "Delete every AI chat you have had in this workspace, on all your devices." : "Delete every AI chat you have had in this workspace on this device."}</p>
        </div>
        <Button variant="secondary" size="sm" disabled={!ctx} onClick={() => setAsking(true)}>
          Delete all
        </Button>
      </div>
      <ConfirmDialog
        open={asking}
        onOpenChange={setAsking}
        title="Delete all chat history?"
        description={`Delete every AI chat you've had ${where}? This can't be undone.`}
        confirmLabel="Delete all"
        busyLabel="Deleting…"
        onConfirm={async () => {
          if (!ctx) return;
          try {
            await deleteAllChats(workspaceId, ctx.store, available ? chatApi(workspaceId) : undefined);
            toast.success("Chat history deleted");
          } catch {
            toast.error(DELETE_FAILED);
          }
        }}
      />
      <StopSyncDialog open={stopping} onOpenChange={setStopping} />
    </div>
  );
}
