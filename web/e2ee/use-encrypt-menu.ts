// The node menu's encryption entries from the open workspace's state.
import { useEffect, useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import type { IndexNode } from "@/content/index-doc";
import { useWorkspace } from "@/app/workspace-provider";
import type { MenuEntry } from "@/app/sidebar/node-menu-entries";
import { getPlatform } from "@/platform/use-session";
import { settingsAddress } from "@/settings/registry";
import { openEncryptDialog } from "@/e2ee/encrypt-dialog-request";
import { encryptMenuItem } from "@/e2ee/encrypt-pages-menu";
import { useE2eeAccount } from "@/e2ee/use-e2ee-account";
import { useWorkspaceKeys } from "@/e2ee/use-workspace-keys";

function useOnline(): boolean {
  const platform = getPlatform();
  const read = () => platform?.isOnline?.() ?? (typeof navigator === "undefined" || navigator.onLine !== false);
  const [online, setOnline] = useState(read);
  useEffect(() => platform?.onNetworkChange?.(setOnline), [platform]);
  return online;
}

export function useEncryptMenuEntries(): (node: IndexNode) => MenuEntry[] {
  const { indexDoc, access, workspaceId } = useWorkspace();
  const keys = useWorkspaceKeys();
  const account = useE2eeAccount();
  const online = useOnline();
  const navigate = useNavigate();
  return (node) => {
    const item = encryptMenuItem(node, indexDoc, {
      offered: keys.offered,
      readOnly: access.readOnly,
      account: account.state,
      online,
      unsealing: keys.view?.unsealing ?? [],
    });
    if (!item) return [];
    const entry: MenuEntry = { label: item.label, run: () => openEncryptDialog(node.id, item.direction), ...(item.disabled ? { disabled: item.disabled } : {}) };
    const settings: MenuEntry = { label: "Encryption settings", run: () => void navigate({ to: settingsAddress(workspaceId, "encryption") }) };
    return item.offerSettings ? [entry, settings] : [entry];
  };
}
