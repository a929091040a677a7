// A header button that toggles one of the user's own lists (pins, favorites).
// A viewer keeps personal lists; other read-only workspaces refuse.
import type { ReactNode } from "react";
import { Button } from "@/app/kit/button";
import { useWorkspace } from "@/app/workspace-provider";
import { readOnlyNotice } from "@/app/tree/read-only-actions";

export function PersonalToggleButton({ on, label, onToggle, children }: { on: boolean; label: string; onToggle: () => void; children: ReactNode }) {
  const { access } = useWorkspace();
  const refused = access.readOnly && access.reason !== "viewer" ? readOnlyNotice(access.reason) : null;
  return (
    <Button variant="ghost" size="icon" aria-label={label} aria-pressed={on} title={refused ?? label} disabled={refused !== null} onClick={onToggle}>
      {children}
    </Button>
  );
}
