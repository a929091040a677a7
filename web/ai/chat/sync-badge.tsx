// The sync state of the open chat: an icon with its label (the icon alone in
// the pane), the detail as tooltip.
import { Cloud, CloudOff, HardDrive, RefreshCw } from "lucide-react";
import { NO_SYNC_DETAIL, SYNC_TEXTS, type SyncState } from "@/ai/chat/chat-sync";

const ICONS: Record<SyncState, typeof Cloud> = { synced: Cloud, syncing: RefreshCw, retrying: CloudOff, off: HardDrive, device: HardDrive };

export function SyncBadge({ state, available, short }: { state: SyncState | null; available: boolean; short: boolean }) {
  if (!state) return null;
  const { label } = SYNC_TEXTS[state];
  const detail = state === "off" && !available ? NO_SYNC_DETAIL : SYNC_TEXTS[state].detail;
  const Icon = ICONS[state];
  return (
    <span className="inline-flex shrink-0 items-center gap-1 px-1 text-xs text-muted-foreground" title={detail} aria-label={short ? label : undefined} data-testid="chat-sync-state" data-state={state}>
      <Icon className="size-3.5" />
      {short ? null : label}
    </span>
  );
}
