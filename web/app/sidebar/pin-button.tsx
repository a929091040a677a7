// The header's pin: keep a page, folder listing or database in the pin bar.
import { useSyncExternalStore } from "react";
import { Pin, PinOff } from "lucide-react";
import { userDocView } from "@/content/user-doc-view";
import { useWorkspace } from "@/app/workspace-provider";
import { PersonalToggleButton } from "./personal-toggle-button";
import { useSidebarActions } from "./use-sidebar-actions";

export function PinButton({ nodeId }: { nodeId: string }) {
  const { userDoc } = useWorkspace();
  const actions = useSidebarActions();
  const r = userDocView(userDoc).pins;
  const pins = useSyncExternalStore(r.subscribe, r.get, r.get);
  const on = pins.includes(nodeId);
  return (
    <PersonalToggleButton on={on} label={on ? "Unpin from bottom bar" : "Pin to bottom bar"} onToggle={() => actions.togglePin(nodeId)}>
      {on ? <PinOff /> : <Pin />}
    </PersonalToggleButton>
  );
}
