// Provider presets the settings page fills in (never with a key).
import type { AiProtocol } from "@/ai/config";

export interface AiPreset {
  id: "ollama" | "openai" | "anthropic" | "openrouter";
  label: string;
  protocol: AiProtocol;
  baseUrl: string;
  model: string;
  needsKey: boolean;
}

export const AI_PRESETS: readonly AiPreset[] = [
  { id: "ollama", label: "Ollama", protocol: "openai-compatible", baseUrl: "http://127.0.0.1:11434/v1", model: "llama3.2", needsKey: false },
  { id: "openai", label: "OpenAI", protocol: "openai-compatible", baseUrl: "https://api.openai.com/v1", model: "gpt-4.1-mini", needsKey: true },
  { id: "anthropic", label: "Anthropic", protocol: "anthropic", baseUrl: "https://api.anthropic.com/v1", model: "claude-sonnet-4-5", needsKey: true },
  { id: "openrouter", label: "OpenRouter", protocol: "openai-compatible", baseUrl: "https://openrouter.ai/api/v1", model: "anthropic/claude-sonnet-4-5", needsKey: true },
];
