// The header's pin: keep a page, folder listing or database in the pin bar.
import { useSyncExternalStore } from "react";
import { Pin, PinOff } from "lucide-react";
import { userDocView } from "@/content/user-doc-view";
import { Button } from "@/app/kit/button";
import { useWorkspace } from "@/app/workspace-provider";
import { readOnlyNotice } from "@/app/tree/read-only-actions";
import { useSidebarActions } from "./use-sidebar-actions";

export function PinButton({ nodeId }: { nodeId: string }) {
  const { userDoc, access } = useWorkspace();
  const actions = useSidebarActions();
  const r = userDocView(userDoc).pins;
  const pins = useSyncExternalStore(r.subscribe, r.get, r.get);
  const on = pins.includes(nodeId);
  const label = on ? "Unpin from bottom bar" : "Pin to bottom bar";
  // A viewer keeps personal pins; other read-only workspaces refuse.
  const refused = access.readOnly && access.reason !== "viewer" ? readOnlyNotice(access.reason) : null;
  return (
    <Button
      variant="ghost"
      size="icon"
      aria-label={label}
      aria-pressed={on}
      title={refused ?? label}
      disabled={refused !== null}
      onClick={() => actions.togglePin(nodeId)}
    >
      {on ? <PinOff /> : <Pin />}
    </Button>
  );
}
