// The chat session of one panel, wired to the open workspace and its AI source.
import { useEffect, useMemo, useRef } from "react";
import { useObservable } from "@/app/kit/observable";
import { useWorkspace } from "@/app/workspace-provider";
import { useStore } from "@/app/app-store";
import { chatActivityNotifier } from "@/ai/activity/notifier";
import { createLocalTools, localToolNames, runLocalTool, type LocalToolContext } from "@/ai/tools";
import { useAiConfig } from "@/ai/config";
import { streamChat, summarizeChat } from "@/ai/client";
import { useAiState } from "@/ai/use-ai-source";
import { pageReader } from "@/ai/chat/page-reader";
import { ChatSession } from "@/ai/chat/session";
import { CHATS_RESET_EVENT, newThread, threadStore, type ChatThread } from "@/ai/chat/threads";
import type { ChatContext } from "@/ai/chat/types";
import { IDLE_SYNC, useChatSyncEngine, useChatSyncSetting } from "@/ai/chat/use-chat-sync";

const timeZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";

/**
 * `initialPages`: the pages a new thread starts with. `fresh`: the pane asked
 * for a fresh start; otherwise the chat opens on the most recent thread (a new
 * one when there is none).
 */
export function useChatSession(initialPages: string[], { fresh = false }: { fresh?: boolean } = {}) {
  const ws = useWorkspace();
  const { ctx: opened } = useStore();
  const config = useAiConfig();
  const ai = useAiState();
  const live = useRef({ ws, config, ai, opened });
  live.current = { ws, config, ai, opened };
  const store = threadStore(ws.workspaceId, opened?.store);

  // The tool context reads the live workspace, so a card resolved later acts on what is there now.
  const toolContext = useMemo(
    () =>
      (options: { canEdit?: boolean; allowWithoutAsking?: boolean; timeZone?: string; messages?: () => ReturnType<ChatSession["wireMessages"]> } = {}): LocalToolContext => {
        const { ws: w, config: c, ai: a, opened: o } = live.current;
        const noStore = async () => [];
        return {
          workspaceId: w.workspaceId,
          store: o?.store ?? { search: noStore, backlinks: noStore },
          docs: w.docs,
          indexDoc: w.indexDoc,
          userDoc: w.userDoc,
          canEdit: options.canEdit ?? !w.access.readOnly,
          ...(a.source.mode === "device" ? { model: a.source.config.model } : {}),
          userId: w.userId,
          timeZone: options.timeZone ?? timeZone(),
          messages: options.messages ?? (() => []),
          allowWithoutAsking: options.allowWithoutAsking ?? c.allowWithoutAsking,
          localNumbering: !w.info.server,
          notifier: chatActivityNotifier({ workspaceId: w.workspaceId, userId: w.userId, send: (name, payload) => w.sync?.sendDocMessage(name, payload) ?? false }),
          indexStep: (fn) => {
            w.undo.stopCapturing();
            const out = fn();
            w.undo.stopCapturing();
            return out;
          },
        };
      },
    [],
  );

  const session = useMemo(() => {
    const context = (): ChatContext => {
      const { ws: w, config: c, ai: a } = live.current;
      return {
        workspaceId: w.workspaceId,
        serverAi: a.serverAi,
        config: c,
        onServer: a.onServer,
        userId: w.userId,
        canEdit: !w.access.readOnly,
        timeZone: timeZone(),
        readPage: pageReader(w.indexDoc, w.docs),
        tools: (o) => createLocalTools(toolContext({ ...o, messages: () => session.wireMessages() })),
        toolNames: localToolNames(),
      };
    };
    const session: ChatSession = new ChatSession(
      {
        store,
        canSend: () => live.current.ai.source.mode !== "off" && !live.current.ai.needsSync,
        modelName: () => {
          const s = live.current.ai.source;
          return s.mode === "device" ? s.config.model : s.mode === "server" ? s.model : undefined;
        },
        allowWithoutAsking: () => live.current.config.allowWithoutAsking,
        timeZone: timeZone(),
        sendsTimeZone: () => live.current.ai.source.mode === "server",
        streamChat: (req, signal) => streamChat(context(), req, signal),
        summarize: (input, signal) => summarizeChat(context(), input, signal),
      },
      (!fresh && store.threads.get()[0]) || newThread(initialPages),
    );
    return session;
    // One session per panel: it reads the live workspace and source through `live`.
  }, [store]);

  // Under WebDriver automation (benchmarks of the real program) a tool runs
  // directly, beside the same call made through the chat.
  useEffect(() => {
    const scope = globalThis as { navigator?: { webdriver?: boolean }; __norvaneTest?: Record<string, unknown> };
    if (scope.navigator?.webdriver !== true) return;
    scope.__norvaneTest = { ...scope.__norvaneTest, runTool: (name: string, input: unknown) => runLocalTool(toolContext({ messages: () => session.wireMessages() }), name, input) };
  }, [toolContext, session]);

  // Chats deleted or replaced (from the settings): the open one follows the stored list, or a new one starts.
  useEffect(() => {
    const onReset = (e: Event) => {
      if ((e as CustomEvent).detail !== live.current.ws.workspaceId) return;
      if (store.get(session.thread.id)) session.follow(store.threads.get(), []);
      else session.discard();
    };
    window.addEventListener(CHATS_RESET_EVENT, onReset);
    return () => window.removeEventListener(CHATS_RESET_EVENT, onReset);
  }, [session, store]);

  // The open thread follows what sync stores (marks, a loaded stub, a merge, a deletion elsewhere).
  useEffect(() => {
    let before = store.threads.get();
    return store.threads.subscribe((list) => {
      session.follow(list, before);
      before = list;
    });
  }, [session, store]);

  const sync = useChatSyncSetting();
  const engine = useChatSyncEngine(sync.enabled, store, opened?.store, (id) => session.state.get().streaming && session.thread.id === id);
  const syncState = useObservable(engine?.state ?? IDLE_SYNC);
  const engineRef = useRef(engine);
  engineRef.current = engine;

  /** Opens a thread of the history; a stub or a thread changed elsewhere loads from the server. */
  const openThread = (t: ChatThread) => {
    session.open(t);
    void engineRef.current?.open(t.id);
  };

  // The thread the chat started on loads once sync runs, when it is a stub.
  useEffect(() => {
    if (engine) void engine.open(session.thread.id);
  }, [engine, session]);

  // The chats are read from the device after the first draw: the untouched
  // new thread then gives way to the most recent one.
  useEffect(() => {
    if (fresh) return;
    const untouched = session.thread;
    if (untouched.messages.length || untouched.stub) return;
    let live = true;
    void store.ready.then(() => {
      const recent = store.threads.get()[0];
      if (live && recent && session.thread === untouched && !session.state.get().streaming) openThread(recent);
    });
    return () => {
      live = false;
    };
    // Once per session: `fresh` is read when the panel opens.
  }, [session, store]);
  const removeThread = (id: string) => {
    store.remove(id);
    void engine?.deleted(id);
  };

  // Leaving the chat stops its answer.
  useEffect(() => () => session.stop(), [session]);
  const state = useObservable(session.state);
  const threads = useObservable(store.threads);
  return { session, state, threads, store, ai, toolContext, sync, syncState, openThread, removeThread };
}
