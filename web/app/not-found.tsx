import { useNavigate, useParams } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";

function NotFoundView({ button, onBack }: { button: string; onBack: () => void }) {
  return (
    <div className="flex h-full items-center justify-center p-8 text-center">
      <div className="max-w-sm">
        <h1 className="text-xl font-semibold">Not found</h1>
        <p className="mt-2 text-sm text-muted-foreground">
          This page doesn't exist, or it was deleted. Check the link and try again.
        </p>
        <Button className="mt-6" onClick={onBack}>
          {button}
        </Button>
      </div>
    </div>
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
