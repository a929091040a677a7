// The assistant's three requests (writing assist, chat, chat summary), sent to
// the server's AI or to the device's own provider as the source decides.
import { generateText, streamText } from "ai";
import { assistPrompt, assistSystem, type AssistRequest } from "@/ai/assist";
import { loadAiConfig, type AiConfig } from "@/ai/config";
import { deviceModel } from "@/ai/device-model";
import { AiNeedsSyncError, AiRequestError, isAbortError, providerErrorMessage } from "@/ai/errors";
import { readEventStream, type StreamEvent } from "@/ai/event-stream";
import { AI_OFF_SHORT, AI_OFF_TEXT, needsSyncText, resolveAiSource, type AiSource, type ServerAi } from "@/ai/source";
import { SUMMARY_INSTRUCTION, summaryPrompt, type SummaryMessage } from "@/ai/chat/summary";
import type { ChatContext, ChatEvent, ChatRequest } from "@/ai/chat/types";
import { seg, serverFetch, WorkspaceRequestError } from "@/accounts/server";

export interface AiRequestContext {
  workspaceId: string;
  serverAi: ServerAi | null;
  /** The device configuration to use; the stored one when absent. */
  config?: AiConfig;
  onServer: boolean;
}

export const SUMMARY_MAX = 16000;
const EMPTY_SUMMARY = "The AI returned an empty summary";
/** A model may think a while before its first piece: the silence allowed in an answer. */
const STREAM_TIMEOUT_MS = 120_000;

async function decide(ctx: AiRequestContext): Promise<AiSource> {
  return resolveAiSource(ctx.config ?? (await loadAiConfig()), ctx.serverAi);
}

const aiPath = (workspaceId: string, tail: string) => `/api/v1/workspaces/${seg(workspaceId)}/ai/${tail}`;

/** POSTs to the server's AI; failures become `AiRequestError`s. */
async function serverPost(path: string, body: unknown, accept: string, signal?: AbortSignal): Promise<Response> {
  try {
    return await serverFetch(path, {
      method: "POST",
      headers: { "content-type": "application/json", accept },
      body: JSON.stringify(body),
      signal,
      timeoutMs: STREAM_TIMEOUT_MS,
    });
  } catch (e) {
    if (isAbortError(e, signal)) throw e;
    if (e instanceof WorkspaceRequestError) {
      const err = (e.body as { error?: { message?: unknown } } | undefined)?.error;
      const message =
        typeof err?.message === "string" && err.message.trim() ? err.message : e.status ? `AI request failed (${e.status})` : e.message;
      throw new AiRequestError(message, e.status, e.code);
    }
    throw e;
  }
}

// ---------------------------------------------------------------------------
// Writing assist.

export async function* streamAssist(ctx: AiRequestContext, req: AssistRequest, signal?: AbortSignal): AsyncGenerator<string> {
  const source = await decide(ctx);
  if (source.mode === "off") throw new Error(AI_OFF_TEXT);
  if (source.mode === "server") {
    if (!ctx.onServer) throw new AiNeedsSyncError(source.metered);
    const res = await serverPost(aiPath(ctx.workspaceId, "assist"), req, "text/plain, text/event-stream, application/json", signal);
    if (!res.body) {
      const text = await res.text();
      if (text) yield text;
      return;
    }
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    try {
      for (;;) {
        if (signal?.aborted) return;
        const { done, value } = await reader.read();
        if (done) {
          const rest = decoder.decode();
          if (rest) yield rest;
          return;
        }
        const piece = decoder.decode(value, { stream: true });
        if (piece) yield piece;
      }
    } catch (e) {
      if (isAbortError(e, signal)) return;
      throw e;
    } finally {
      void reader.cancel().catch(() => {});
    }
  }
  const config = source.config;
  let failure: unknown = null;
  try {
    const result = streamText({
      model: deviceModel(config),
      system: assistSystem(req.action),
      prompt: assistPrompt(req),
      abortSignal: signal,
      maxRetries: 0,
      onError: ({ error }) => void (failure ??= error),
    });
    for await (const piece of result.textStream) {
      if (signal?.aborted) return;
      if (piece) yield piece;
    }
  } catch (e) {
    failure ??= e;
  }
  if (signal?.aborted) return;
  if (failure) throw new Error(providerErrorMessage(failure, config.apiKey));
}

// ---------------------------------------------------------------------------
// Chat.

function toChatEvent(e: StreamEvent): ChatEvent | null {
  switch (e.type) {
    case "text-delta":
      return typeof e.text === "string" ? { type: "text-delta", text: e.text } : null;
    case "tool-call":
      return { type: "tool-call", toolCallId: String(e.toolCallId ?? ""), toolName: String(e.toolName ?? ""), input: e.input };
    case "tool-result":
      return { type: "tool-result", toolCallId: String(e.toolCallId ?? ""), toolName: String(e.toolName ?? ""), output: e.output };
    case "finish":
      return {
        type: "finish",
        finishReason: typeof e.finishReason === "string" ? e.finishReason : "stop",
        ...(typeof e.model === "string" ? { model: e.model } : {}),
      };
    case "error":
      return { type: "error", message: typeof e.message === "string" && e.message ? e.message : "AI request failed." };
    default:
      return null;
  }
}

export async function* streamChat(ctx: ChatContext, req: ChatRequest, signal?: AbortSignal): AsyncGenerator<ChatEvent> {
  const source = await decide(ctx);
  if (source.mode === "off") {
    yield { type: "error", message: AI_OFF_TEXT };
    return;
  }
  if (source.mode === "server") {
    if (!ctx.onServer) {
      yield { type: "error", message: needsSyncText(source.metered) };
      return;
    }
    const res = await serverPost(aiPath(ctx.workspaceId, "chat"), req, "text/event-stream, application/json", signal);
    if (!res.body) return;
    for await (const raw of readEventStream(res.body, signal)) {
      const event = toChatEvent(raw);
      if (event) yield event;
    }
    return;
  }
  const { streamDeviceChat } = await import("@/ai/chat/device-chat");
  yield* streamDeviceChat(source.config, ctx, req, signal);
}

// ---------------------------------------------------------------------------
// Chat summary.

export async function summarizeChat(
  ctx: AiRequestContext,
  input: { previousSummary?: string; messages: SummaryMessage[] },
  signal?: AbortSignal,
): Promise<string> {
  const source = await decide(ctx);
  if (source.mode === "off") throw new Error(AI_OFF_SHORT);
  let summary: unknown;
  if (source.mode === "server") {
    if (!ctx.onServer) throw new AiNeedsSyncError(source.metered);
    const res = await serverPost(aiPath(ctx.workspaceId, "chat/summarize"), input, "application/json", signal);
    summary = ((await res.json().catch(() => null)) as { summary?: unknown } | null)?.summary;
  } else {
    try {
      const result = await generateText({
        model: deviceModel(source.config),
        system: SUMMARY_INSTRUCTION,
        prompt: summaryPrompt(input.previousSummary, input.messages),
        abortSignal: signal,
        maxRetries: 0,
      });
      summary = result.text;
    } catch (e) {
      if (isAbortError(e, signal)) throw e;
      throw new Error(providerErrorMessage(e, source.config.apiKey));
    }
  }
  const text = typeof summary === "string" ? summary.trim().slice(0, SUMMARY_MAX) : "";
  if (!text) throw new Error(EMPTY_SUMMARY);
  return text;
}
