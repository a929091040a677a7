// The AI source of the open workspace, as React state.
import { useMemo } from "react";
import { useAiConfig } from "@/ai/config";
import { resolveAiSource, type AiSource, type ServerAi } from "@/ai/source";
import { useServerInfo } from "@/app/server-info-query";
import { useWorkspace } from "@/app/workspace-provider";

export interface AiState {
  source: AiSource;
  serverAi: ServerAi | null;
  /** Whether the workspace lives on the server. */
  onServer: boolean;
  /** The server's AI would serve a workspace only on this device. */
  needsSync: boolean;
}

export function useAiState(): AiState {
  const config = useAiConfig();
  const { info } = useWorkspace();
  const serverInfo = useServerInfo().data ?? null;
  const serverAi = serverInfo?.features?.ai ?? null;
  const onServer = info.server === true;
  return useMemo(() => {
    const source = resolveAiSource(config, serverAi);
    return { source, serverAi, onServer, needsSync: source.mode === "server" && !onServer };
  }, [config, serverAi, onServer]);
}
