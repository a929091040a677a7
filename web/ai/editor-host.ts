// The assistant as the page editor's host sees it: availability on this page,
// the writing-assist stream, and the hand-over of selected blocks to the chat.
import { useMemo, useRef } from "react";
import { useNavigate } from "@tanstack/react-router";
import { toast } from "@/app/kit/toaster";
import { useIndexNode } from "@/app/shell/use-index-view";
import { useOptionalShell } from "@/app/shell/shell-context";
import { useWorkspace } from "@/app/workspace-provider";
import type { EditorAiHost } from "@/editor/ai/types";
import { loadAiConfig } from "@/ai/config";
import { aiErrorMessage, AiNeedsSyncError } from "@/ai/errors";
import { editorAiAvailability } from "@/ai/source";
import { useAiState } from "@/ai/use-ai-source";

const NEEDS_SYNC_NOTICE = "ai-needs-sync";

export function useEditorAiHost(pageId: string, readOnly: boolean): EditorAiHost {
  const ws = useWorkspace();
  const ai = useAiState();
  const node = useIndexNode(ws.indexDoc, pageId);
  const shell = useOptionalShell();
  const navigate = useNavigate();
  const live = useRef({ ai, node, readOnly, ws, shell });
  live.current = { ai, node, readOnly, ws, shell };

  return useMemo<EditorAiHost>(() => {
    const availability = () => {
      const { ai: a, node: n, readOnly: ro } = live.current;
      return editorAiAvailability(a.source, { writable: !ro, encrypted: n?.encrypted === true });
    };
    const openSettings = (page: string, hash?: string) =>
      void navigate({ to: "/w/$workspaceId/settings/$page", params: { workspaceId: live.current.ws.workspaceId, page }, hash });
    return {
      available: () => availability().assist,
      unavailableReason: () => availability().reason,
      chatAvailable: () => !!live.current.shell && availability().chat,
      async *stream(req, signal) {
        const { ws: w, ai: a, node: n } = live.current;
        const { streamAssist } = await import("@/ai/client");
        try {
          yield* streamAssist(
            { workspaceId: w.workspaceId, serverAi: a.serverAi, config: await loadAiConfig(), onServer: a.onServer },
            { ...req, ...(n?.title ? { pageTitle: n.title } : {}) },
            signal,
          );
        } catch (e) {
          if (e instanceof AiNeedsSyncError) {
            toast.error(`${e.aiName} works on synced workspaces`, {
              id: NEEDS_SYNC_NOTICE,
              description: "This workspace is only on this device.",
              action: { label: "Sync this workspace…", onClick: () => openSettings("sync") },
              cancel: { label: "Use your own API key", onClick: () => openSettings("ai", "ai-device") },
            });
            throw e;
          }
          throw new Error(aiErrorMessage(e));
        }
      },
      askBlocks(question) {
        const { shell: s, node: n } = live.current;
        if (!s || !availability().chat) return;
        s.aiPane.openWithBlocks({ pageId, pageTitle: n?.title ?? "", blocks: question.blocks });
      },
    };
  }, [navigate, pageId]);
}
