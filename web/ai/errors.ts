// The assistant's errors and the texts they show.
import { aiName, needsSyncText } from "@/ai/source";

export const KNOWN_AI_CODES = ["AI_CONCURRENCY_LIMIT", "AI_DISABLED", "AI_NOT_CONFIGURED", "UNAUTHORIZED", "FORBIDDEN", "NOT_FOUND", "RATE_LIMITED"] as const;

export class AiRequestError extends Error {
  override readonly name = "AiRequestError";
  readonly code?: string;
  constructor(
    message: string,
    readonly status: number,
    code?: string,
  ) {
    super(message);
    if (code && (KNOWN_AI_CODES as readonly string[]).includes(code)) this.code = code;
  }
}

export class AiNeedsSyncError extends Error {
  override readonly name = "AiNeedsSyncError";
  constructor(readonly metered?: boolean) {
    super(needsSyncText(metered));
  }
  get aiName(): string {
    return aiName(this.metered);
  }
}

const CODE_TEXT: Record<string, string> = {
  AI_CONCURRENCY_LIMIT: "Another AI request is still running. Wait a moment and try again.",
  AI_DISABLED: "AI is switched off on this server for now. Try again later.",
};

export function aiErrorMessage(error: unknown, fallback = "AI request failed."): string {
  if (error instanceof AiRequestError && error.code && CODE_TEXT[error.code]) return CODE_TEXT[error.code];
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
}

export const PROVIDER_UNREACHABLE =
  "Could not reach the provider (blocked by CORS or network error). Allow this origin on your gateway, use Norvane Desktop, or configure Server AI.";

// The engines' words for a request that never got an answer (Node says "fetch
// failed", and the provider packages wrap it as "Cannot connect to API").
const NETWORK = /failed to fetch|load failed|networkerror|fetch failed|cannot connect to api/i;

function isNetworkFailure(error: unknown): boolean {
  if (error instanceof TypeError && /failed to fetch|load failed|networkerror|fetch/i.test(error.message)) return true;
  const seen = new Set<unknown>();
  for (let e: unknown = error; e && typeof e === "object" && !seen.has(e); e = (e as { cause?: unknown }).cause) {
    seen.add(e);
    const m = (e as { message?: unknown }).message;
    if (typeof m === "string" && NETWORK.test(m)) return true;
  }
  return false;
}

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** Removes secrets from a provider's text: bearer tokens, words shaped like keys, and the configured key itself. */
export function redactSecrets(text: string, apiKey?: string): string {
  let out = text;
  if (apiKey && apiKey.length >= 4) out = out.replace(new RegExp(escapeRe(apiKey), "g"), "[redacted]");
  out = out.replace(/Bearer\s+[^\s"',;]+/g, "Bearer [redacted]");
  out = out.replace(/\b(?:sk|pk|rk|gsk|xai)[-_][A-Za-z0-9._-]{6,}/g, "[redacted]");
  return out;
}

/** The text for any failure of a device request. */
export function providerErrorMessage(error: unknown, apiKey?: string): string {
  if (isNetworkFailure(error)) return PROVIDER_UNREACHABLE;
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  if (message) return redactSecrets(message, apiKey).slice(0, 300);
  return "The AI provider returned an error.";
}

export function isAbortError(error: unknown, signal?: AbortSignal): boolean {
  if (signal?.aborted) return true;
  return error instanceof Error && (error.name === "AbortError" || (error as { name?: string }).name === "ResponseAborted");
}
