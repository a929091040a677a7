// "Test connection": one short, whole generation against the device's provider.
import { generateText } from "ai";
import { baseUrlProblem, normalizeBaseUrl, type AiConfig } from "@/ai/config";
import { deviceModel } from "@/ai/device-model";
import { providerErrorMessage } from "@/ai/errors";

export type ConnectionResult = { ok: true; latencyMs: number; reply: string } | { ok: false; message: string };

export async function testDeviceProvider(config: AiConfig, signal?: AbortSignal, fetchImpl?: typeof fetch): Promise<ConnectionResult> {
  const baseUrl = normalizeBaseUrl(config.baseUrl);
  if (!baseUrl) return { ok: false, message: "Enter a base URL first." };
  if (!config.model.trim()) return { ok: false, message: "Enter a model ID first." };
  const problem = baseUrlProblem(baseUrl);
  if (problem) return { ok: false, message: problem };
  const started = performance.now();
  try {
    const result = await generateText({
      model: deviceModel({ ...config, baseUrl }, fetchImpl),
      prompt: "Reply with OK",
      maxOutputTokens: 8,
      maxRetries: 0,
      abortSignal: signal,
    });
    const latencyMs = Math.max(1, Math.round(performance.now() - started));
    return { ok: true, latencyMs, reply: result.text.trim() || "OK" };
  } catch (e) {
    return { ok: false, message: providerErrorMessage(e, config.apiKey) };
  }
}
