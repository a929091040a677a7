// "/w/$workspaceId": the open workspace around its screens.
import { lazy, Suspense, type ReactNode } from "react";
import { Outlet, useParams } from "@tanstack/react-router";
import { WorkspaceProvider } from "@/app/workspace-provider";
import { useWorkspaceOpening } from "@/app/workspace-reopen";
import { AppShell } from "@/app/shell/app-shell";
import { useAiState } from "@/ai/use-ai-source";

// The chat and its model clients load when the pane first opens.
const ChatPane = lazy(async () => ({ default: (await import("@/ai/chat/chat-pane")).ChatPane }));

/** The shell with the assistant's pane. */
function WorkspaceShell({ children }: { children: ReactNode }) {
  const { source } = useAiState();
  return (
    <AppShell
      aiAvailable={source.mode !== "off"}
      aiPanel={({ pageId, encryptedPage }) => (
        <Suspense fallback={null}>
          <ChatPane pageId={pageId} encryptedPage={encryptedPage} />
        </Suspense>
      )}
    >
      {children}
    </AppShell>
  );
}

export function WorkspaceRoute() {
  // The id alone, so that opening another screen in the workspace does not draw the whole shell again.
  const workspaceId = useParams({ strict: false, select: (p) => (p as { workspaceId: string }).workspaceId });
  const opening = useWorkspaceOpening(workspaceId);
  return (
    <WorkspaceProvider key={`${workspaceId}:${opening}`} workspaceId={workspaceId}>
      <WorkspaceShell>
        <Outlet />
      </WorkspaceShell>
    </WorkspaceProvider>
  );
}
