// The settings pages this device shows, from the server information and the
// open workspace.
import { useMemo } from "react";
import { useServerInfo } from "@/app/server-info-query";
import { useWorkspace } from "@/app/workspace-provider";
import { getPlatform, isAppPlatform } from "@/platform/use-session";
import { settingsPageBuilt } from "@/settings/page-components";
import { visibleSettingsPages, type SettingsInputs, type SettingsPageEntry } from "@/settings/registry";

export interface SettingsPages {
  pages: SettingsPageEntry[];
  /** The server information has loaded (or is known to be absent). */
  ready: boolean;
  inputs: SettingsInputs;
}

export function useSettingsPages(): SettingsPages {
  const { info, signedOut } = useWorkspace();
  const server = useServerInfo();
  const data = server.data ?? null;
  const ready = !server.isPending;
  return useMemo(() => {
    const onServer = info.server === true && info.removed !== true;
    const inputs: SettingsInputs = {
      hasUsers: data?.hasUsers === true,
      hosted: data?.hosted === true,
      signedIn: info.server === true && !signedOut,
      onServer,
      nativeHost: isAppPlatform(),
      phone: getPlatform()?.kind === "android",
      e2ee: data?.features?.e2ee === true,
    };
    return { pages: visibleSettingsPages(inputs, settingsPageBuilt), ready, inputs };
  }, [data, info.server, info.removed, signedOut, ready]);
}
