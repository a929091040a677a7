// "/w/$workspaceId": the open workspace around its screens.
import { Outlet, useParams } from "@tanstack/react-router";
import { WorkspaceProvider } from "@/app/workspace-provider";
import { AppShell } from "@/app/shell/app-shell";

export function WorkspaceRoute() {
  const { workspaceId } = useParams({ strict: false }) as { workspaceId: string };
  return (
    <WorkspaceProvider key={workspaceId} workspaceId={workspaceId}>
      <AppShell>
        <Outlet />
      </AppShell>
    </WorkspaceProvider>
  );
}
