import { useNavigate, useParams } from "@tanstack/react-router";
import { MessageScreen } from "@/app/message-screen";

function NotFoundView({ button, onBack }: { button: string; onBack: () => void }) {
  return (
    <MessageScreen title="Not found" button={button} onButton={onBack}>
      <p className="mt-2 text-sm text-muted-foreground">
        This page doesn't exist, or it was deleted. Check the link and try again.
      </p>
    </MessageScreen>
  );
}

export function NotFound() {
  const navigate = useNavigate();
  return <NotFoundView button="Back to Norvane" onBack={() => void navigate({ to: "/" })} />;
}

export function WorkspaceNotFound() {
  const navigate = useNavigate();
  const { workspaceId } = useParams({ strict: false }) as { workspaceId?: string };
  return (
    <NotFoundView
      button="Back to all pages"
      onBack={() => void navigate({ to: "/w/$workspaceId", params: { workspaceId: workspaceId ?? "" } })}
    />
  );
}
