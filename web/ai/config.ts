// The device's own AI configuration: the record in local storage (without the
// API key), the key in the platform's protected store, and the readers in the
// page that follow both.
import { useSyncExternalStore } from "react";
import { getPlatform } from "@/platform/use-session";
import { pageStorage } from "@/platform/local-storage";

export const AI_CONFIG_KEY = "norvane:ai-config";

export type AiProtocol = "openai-compatible" | "anthropic";
export type AiSourceChoice = "auto" | "device" | "server";

export interface AiConfig {
  enabled: boolean;
  protocol: AiProtocol;
  baseUrl: string;
  apiKey: string;
  model: string;
  source: AiSourceChoice;
  allowWithoutAsking: boolean;
}

export const DEFAULT_AI_CONFIG: Readonly<AiConfig> = Object.freeze({
  enabled: false,
  protocol: "openai-compatible",
  baseUrl: "",
  apiKey: "",
  model: "",
  source: "auto",
  allowWithoutAsking: false,
});

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");

/** The base address as requests use it: trimmed, without trailing slashes. */
export function normalizeBaseUrl(v: unknown): string {
  return text(v).replace(/\/+$/, "");
}

export function normalizeAiConfig(raw: unknown): AiConfig {
  const r = raw && typeof raw === "object" && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  return {
    enabled: r.enabled === true,
    protocol: r.protocol === "anthropic" ? "anthropic" : "openai-compatible",
    baseUrl: normalizeBaseUrl(r.baseUrl),
    apiKey: text(r.apiKey),
    model: text(r.model),
    source: r.source === "device" || r.source === "server" ? r.source : "auto",
    allowWithoutAsking: r.allowWithoutAsking === true,
  };
}

export function isDeviceConfigUsable(config: AiConfig | null | undefined): config is AiConfig {
  return !!config && config.enabled && config.baseUrl !== "" && config.model !== "";
}

/** Whether anything is configured (what "Clear" would remove). */
export function hasAiConfig(config: AiConfig): boolean {
  return config.enabled || config.baseUrl !== "" || config.model !== "" || config.apiKey !== "";
}

const LOOPBACK = new Set(["127.0.0.1", "localhost", "[::1]"]);

/**
 * Why a base address cannot be used, or null. Plain http is taken only for
 * this machine, so no key crosses the network in the clear.
 */
export function baseUrlProblem(baseUrl: string): string | null {
  let url: URL;
  try {
    url = new URL(baseUrl);
  } catch {
    return "Base URL must be a valid http:// or https:// URL.";
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return "Base URL must start with http:// or https://.";
  if (url.protocol === "http:" && !LOOPBACK.has(url.hostname))
    return "Plain http:// is only allowed for this computer (localhost or 127.0.0.1). Use https:// for other hosts.";
  return null;
}

// ---------------------------------------------------------------------------
// Where it is kept.


function readRecord(): Record<string, unknown> | null {
  try {
    const raw = pageStorage()?.getItem(AI_CONFIG_KEY);
    if (!raw) return null;
    const parsed: unknown = JSON.parse(raw);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function writeRecord(config: AiConfig): void {
  const { apiKey: _key, ...rest } = config;
  pageStorage()?.setItem(AI_CONFIG_KEY, JSON.stringify(rest));
}

const NO_KEY_STORE = "This device has no protected store for the API key.";

function keyStore() {
  return getPlatform()?.aiKeyStore ?? null;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e));

let key: string | null = null; // null until read from the protected store
let keyLoad: Promise<void> | null = null;
let snapshot: AiConfig | null = null;
const listeners = new Set<() => void>();

function notify(): void {
  snapshot = null;
  for (const l of [...listeners]) l();
}

/**
 * Reads the key once. A key left in the stored record (an older version kept
 * it there) moves to the protected store and leaves the record only once the
 * store holds it.
 */
function loadKey(): Promise<void> {
  keyLoad ??= (async () => {
    const store = keyStore();
    const recordKey = text(readRecord()?.apiKey);
    if (!store) {
      key = recordKey;
      return;
    }
    try {
      if (recordKey) {
        await store.set(recordKey);
        key = recordKey;
        const record = readRecord();
        if (record) writeRecord(normalizeAiConfig(record));
      } else {
        key = text(await store.get());
      }
    } catch (e) {
      console.warn("The AI key could not be read from the keyring:", errorText(e));
      key = recordKey;
    }
  })().finally(notify);
  return keyLoad;
}

/** The configuration as known now; the key is empty until it has been read. */
export function readAiConfig(): AiConfig {
  if (key === null) void loadKey();
  snapshot ??= normalizeAiConfig({ ...readRecord(), apiKey: key ?? text(readRecord()?.apiKey) });
  return snapshot;
}

/** The configuration once the key has been read (requests wait for it). */
export async function loadAiConfig(): Promise<AiConfig> {
  await loadKey();
  return readAiConfig();
}

/** Stores the configuration; the key goes to the protected store first, and a failure there stores nothing. */
export async function saveAiConfig(record: Partial<AiConfig>): Promise<AiConfig> {
  await loadKey();
  const next = normalizeAiConfig(record);
  const problem = next.baseUrl ? baseUrlProblem(next.baseUrl) : null;
  if (problem) throw new Error(problem);
  if (next.apiKey !== key) {
    const store = keyStore();
    if (!store) throw new Error(NO_KEY_STORE);
    if (next.apiKey) await store.set(next.apiKey);
    else await store.clear();
    key = next.apiKey;
  }
  writeRecord(next);
  notify();
  return readAiConfig();
}

/** Removes the record and the stored key; a failing keyring keeps both. */
export async function clearAiConfig(): Promise<void> {
  await loadKey();
  const store = keyStore();
  if (store) await store.clear();
  key = "";
  pageStorage()?.removeItem(AI_CONFIG_KEY);
  notify();
}

export function subscribeAiConfig(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

if (typeof window !== "undefined") {
  // Another window changed the record, or the whole storage was cleared.
  window.addEventListener("storage", (e) => {
    if (e.key === AI_CONFIG_KEY || e.key === null) notify();
  });
}

export function useAiConfig(): AiConfig {
  return useSyncExternalStore(subscribeAiConfig, readAiConfig, readAiConfig);
}

/** For tests: forget what was read, as a new page would. */
export function resetAiConfigForTests(): void {
  key = null;
  keyLoad = null;
  notify();
}
