// The model of the device's own provider, through the provider packages.
import { createAnthropic } from "@ai-sdk/anthropic";
import { createOpenAICompatible } from "@ai-sdk/openai-compatible";
import type { LanguageModel } from "ai";
import { baseUrlProblem, normalizeBaseUrl, type AiConfig } from "@/ai/config";

const NOT_STREAMED_STATUS = new Set([204, 205, 304]);

function asksForStream(body: BodyInit | null | undefined): boolean {
  if (typeof body !== "string") return false;
  try {
    return (JSON.parse(body) as { stream?: unknown }).stream === true;
  } catch {
    return false;
  }
}

/**
 * A fetch that repairs whole (not streamed) answers of gateways that append
 * "data: [DONE]" to plain JSON, and refuses plain http to other hosts.
 */
export function deviceFetch(base: typeof fetch = (...args) => fetch(...args)): typeof fetch {
  return async (input, init) => {
    const address = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    const problem = baseUrlProblem(address);
    if (problem) throw new Error(problem);
    const res = await base(input, init);
    if (asksForStream(init?.body) || NOT_STREAMED_STATUS.has(res.status) || !res.body) return res;
    const text = await res.text();
    const cleaned = text.replace(/\s*data:\s*\[DONE\]\s*$/, "");
    const headers = new Headers(res.headers);
    headers.delete("content-encoding");
    if (cleaned !== text) headers.delete("content-length");
    return new Response(cleaned, { status: res.status, statusText: res.statusText, headers });
  };
}

export function deviceModel(config: AiConfig, fetchImpl?: typeof fetch): LanguageModel {
  const baseURL = normalizeBaseUrl(config.baseUrl);
  const apiKey = config.apiKey.trim() || "not-needed";
  const model = config.model.trim();
  const fetcher = deviceFetch(fetchImpl);
  if (config.protocol === "anthropic") {
    return createAnthropic({
      baseURL,
      apiKey,
      headers: { "anthropic-dangerous-direct-browser-access": "true" },
      fetch: fetcher,
    })(model);
  }
  return createOpenAICompatible({ name: "norvane-device", baseURL, apiKey, fetch: fetcher })(model);
}
