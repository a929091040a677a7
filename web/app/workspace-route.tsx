// "/w/$workspaceId": the open workspace around its screens.
import type { ReactNode } from "react";
import { Outlet, useParams } from "@tanstack/react-router";
import { WorkspaceProvider } from "@/app/workspace-provider";
import { AppShell } from "@/app/shell/app-shell";
import { ChatPane } from "@/ai/chat/chat-pane";
import { useAiState } from "@/ai/use-ai-source";

/** The shell with the assistant's pane. */
function WorkspaceShell({ children }: { children: ReactNode }) {
  const { source } = useAiState();
  return (
    <AppShell aiAvailable={source.mode !== "off"} aiPanel={({ pageId }) => <ChatPane pageId={pageId} />}>
      {children}
    </AppShell>
  );
}

export function WorkspaceRoute() {
  const { workspaceId } = useParams({ strict: false }) as { workspaceId: string };
  return (
    <WorkspaceProvider key={workspaceId} workspaceId={workspaceId}>
      <WorkspaceShell>
        <Outlet />
      </WorkspaceShell>
    </WorkspaceProvider>
  );
}
