// Which model a request uses: the device's own provider or the server's AI.
import { isDeviceConfigUsable, type AiConfig } from "@/ai/config";

export interface ServerAi {
  enabled: boolean;
  model?: string;
  metered?: boolean;
}

export type AiSource =
  | { mode: "off" }
  | { mode: "device"; config: AiConfig }
  | { mode: "server"; model?: string; metered?: boolean };

export function resolveAiSource(config: AiConfig | null | undefined, server: ServerAi | null | undefined): AiSource {
  const device = isDeviceConfigUsable(config) ? config : null;
  const choice = config?.source ?? "auto";
  const serverSource = (): AiSource => {
    if (!server?.enabled) return { mode: "off" };
    const out: { mode: "server"; model?: string; metered?: boolean } = { mode: "server" };
    if (server.metered) out.metered = true;
    else if (server.model) out.model = server.model;
    return out;
  };
  if (choice === "device") return device ? { mode: "device", config: device } : { mode: "off" };
  if (choice === "server") return serverSource();
  return device ? { mode: "device", config: device } : serverSource();
}

export function aiName(metered: boolean | undefined): string {
  return metered ? "Norvane AI" : "Server AI";
}

export const AI_OFF_TEXT = "AI is not configured. Open Settings > AI to connect a provider.";
export const AI_OFF_SHORT = "AI is not configured.";
export const ENCRYPTED_PAGE_TEXT = "AI isn't available on encrypted pages";

export function needsSyncText(metered: boolean | undefined): string {
  return `${aiName(metered)} works on synced workspaces. Sync this workspace to use it, or use your own API key.`;
}

/** Whether the server's AI would serve a workspace that does not live on the server. */
export function needsSync(source: AiSource, onServer: boolean): boolean {
  return source.mode === "server" && !onServer;
}

/** What the editor offers on a page. */
export function editorAiAvailability(source: AiSource, page: { writable: boolean; encrypted: boolean }) {
  const on = source.mode !== "off";
  return {
    assist: on && page.writable && !page.encrypted,
    chat: on && !page.encrypted,
    reason: on && page.encrypted ? ENCRYPTED_PAGE_TEXT : null,
  };
}

/** The short label of the source ("Device · model", "Server · model", …). */
export function sourceBadge(source: AiSource): string {
  if (source.mode === "device") return `Device · ${source.config.model}`;
  if (source.mode === "server") return source.metered ? "Norvane AI" : source.model ? `Server · ${source.model}` : "Server";
  return "Off";
}
