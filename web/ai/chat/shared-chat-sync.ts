// One sync engine per workspace's thread store, shared by the chat panels
// open at once (the pane and the chat screen): their uploads, merges and list
// fetches run once, in one queue. Each panel tells which thread it answers;
// the engine closes with the last panel.
import { ChatSyncEngine, type EngineDeps } from "@/ai/chat/chat-sync-engine";
import type { ThreadStore } from "@/ai/chat/threads";

export type PanelAnswering = (id: string) => boolean;

interface Shared {
  engine: ChatSyncEngine;
  panels: Set<PanelAnswering>;
  unwatch: () => void;
}

const shared = new Map<ThreadStore, Shared>();

/**
 * The store's engine for one more panel (made when it is the first); the
 * server list is fetched for every panel that opens. `watch` is installed
 * once per engine (what else makes it fetch: focus, network back…) and undone
 * when it closes. `release` closes the engine when no panel is left.
 */
export function acquireChatSync(
  deps: Omit<EngineDeps, "answering">,
  answering: PanelAnswering,
  watch: (engine: ChatSyncEngine) => () => void = () => () => {},
): { engine: ChatSyncEngine; release: () => void } {
  let entry = shared.get(deps.store);
  if (!entry) {
    const panels = new Set<PanelAnswering>();
    const engine = new ChatSyncEngine({ ...deps, answering: (id) => [...panels].some((a) => a(id)) });
    entry = { panels, engine, unwatch: watch(engine) };
    shared.set(deps.store, entry);
  }
  const held = entry;
  held.panels.add(answering);
  let released = false;
  return {
    engine: held.engine,
    release() {
      if (released) return;
      released = true;
      held.panels.delete(answering);
      if (held.panels.size || shared.get(deps.store) !== held) return;
      shared.delete(deps.store);
      held.unwatch();
      void held.engine.close();
    },
  };
}
