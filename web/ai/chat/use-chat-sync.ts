// Whether chat sync is available for the open workspace (it syncs, the user
// is signed in, the server offers it) and enabled (the user's setting too),
// and the sync engine the open chat panels share while it is.
import { useEffect, useState } from "react";
import { createObservable } from "@/app/kit/observable";
import { useServerInfo } from "@/app/server-info-query";
import { useUserState } from "@/app/sidebar/use-user-state";
import { useWorkspace } from "@/app/workspace-provider";
import { aiChatSync } from "@/content/user-doc";
import { getPlatform } from "@/platform/use-session";
import { chatApi } from "@/ai/chat/chat-api";
import type { ChatSyncEngine, EngineState } from "@/ai/chat/chat-sync-engine";
import { acquireChatSync, type PanelAnswering } from "@/ai/chat/shared-chat-sync";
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

/**
 * The engine this panel shares with the other open chats of the workspace
 * while sync is enabled: the server list is fetched when a panel opens, and on
 * focus, network back and after deletions in the settings.
 */
export function useChatSyncEngine(enabled: boolean, store: ThreadStore, meta: ThreadMeta | undefined, answering: PanelAnswering): ChatSyncEngine | null {
  const { workspaceId } = useWorkspace();
  const [engine, setEngine] = useState<ChatSyncEngine | null>(null);
  useEffect(() => {
    if (!enabled || !meta) return;
    const { engine: e, release } = acquireChatSync({ workspaceId, store, meta, api: chatApi(workspaceId) }, answering, watchForRefresh(workspaceId));
    setEngine(e);
    let live = true;
    void store.ready.then(() => {
      if (live) void e.refresh();
    });
    return () => {
      live = false;
      release();
      setEngine(null);
    };
    // `answering` reads the live session.
  }, [enabled, store, meta, workspaceId]);
  return engine;
}

/** What else makes the engine fetch the server list: focus, network back, the settings' deletions. */
const watchForRefresh = (workspaceId: string) => (e: ChatSyncEngine) => {
  const again = () => void e.refresh();
  const onReset = (ev: Event) => {
    if ((ev as CustomEvent).detail === workspaceId) again();
  };
  window.addEventListener("focus", again);
  window.addEventListener("online", again);
  window.addEventListener(CHATS_RESET_EVENT, onReset);
  const offNetwork = getPlatform()?.onNetworkChange?.((online) => online && again());
  return () => {
    window.removeEventListener("focus", again);
    window.removeEventListener("online", again);
    window.removeEventListener(CHATS_RESET_EVENT, onReset);
    offNetwork?.();
  };
};
