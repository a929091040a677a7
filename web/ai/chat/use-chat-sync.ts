// Whether chat sync is available for the open workspace (it syncs, the user
// is signed in, the server offers it) and enabled (the user's setting too),
// and one panel's sync engine while it is.
import { useEffect, useState } from "react";
import { createObservable } from "@/app/kit/observable";
import { useServerInfo } from "@/app/server-info-query";
import { useUserState } from "@/app/sidebar/use-user-state";
import { useWorkspace } from "@/app/workspace-provider";
import { aiChatSync } from "@/content/user-doc";
import { getPlatform } from "@/platform/use-session";
import { chatApi } from "@/ai/chat/chat-api";
import { ChatSyncEngine, type EngineState } from "@/ai/chat/chat-sync-engine";
import type { ThreadMeta } from "@/ai/chat/thread-storage";
import { CHATS_RESET_EVENT, type ThreadStore } from "@/ai/chat/threads";

export interface ChatSyncSetting {
  available: boolean;
  enabled: boolean;
}

export function useChatSyncSetting(): ChatSyncSetting {
  const { access, signedOut, userDoc, info } = useWorkspace();
  const server = useServerInfo().data ?? null;
  const setting = useUserState(userDoc, aiChatSync);
  const available = access.syncEnabled && !signedOut && info.removed !== true && server?.features?.aiChatSync === true;
  return { available, enabled: available && setting };
}

export const IDLE_SYNC = createObservable<EngineState>({ blocked: false, failed: new Map(), loading: new Set(), offline: new Set() });

/** The panel's engine while sync is enabled: it fetches the server list on open, focus, network back and after deletions in the settings. */
export function useChatSyncEngine(enabled: boolean, store: ThreadStore, meta: ThreadMeta | undefined, answering: () => string | null): ChatSyncEngine | null {
  const { workspaceId } = useWorkspace();
  const [engine, setEngine] = useState<ChatSyncEngine | null>(null);
  useEffect(() => {
    if (!enabled || !meta) return;
    const e = new ChatSyncEngine({ workspaceId, store, meta, api: chatApi(workspaceId), answering });
    setEngine(e);
    let live = true;
    void store.ready.then(() => {
      if (live) void e.refresh();
    });
    const again = () => void e.refresh();
    const onReset = (ev: Event) => {
      if ((ev as CustomEvent).detail === workspaceId) again();
    };
    window.addEventListener("focus", again);
    window.addEventListener("online", again);
    window.addEventListener(CHATS_RESET_EVENT, onReset);
    const offNetwork = getPlatform()?.onNetworkChange?.((online) => online && again());
    return () => {
      live = false;
      window.removeEventListener("focus", again);
      window.removeEventListener("online", again);
      window.removeEventListener(CHATS_RESET_EVENT, onReset);
      offNetwork?.();
      void e.close();
      setEngine(null);
    };
    // `answering` reads the live session.
  }, [enabled, store, meta, workspaceId]);
  return engine;
}
