// Settings > AI: the server's AI, confirmations, the review banner and the
// device's own provider.
import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { Eye, EyeOff } from "lucide-react";
import { Badge } from "@/app/kit/badge";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { Input } from "@/app/kit/input";
import { SectionCard } from "@/app/kit/screen-layout";
import { toast } from "@/app/kit/toaster";
import { useWorkspace } from "@/app/workspace-provider";
import { aiReviewBanner, setAiReviewBanner } from "@/content/user-doc";
import { useUserState } from "@/app/sidebar/use-user-state";
import { clearAiConfig, hasAiConfig, normalizeBaseUrl, saveAiConfig, useAiConfig, type AiConfig, type AiProtocol, type AiSourceChoice } from "@/ai/config";
import { testDeviceProvider, type ConnectionResult } from "@/ai/connection-test";
import { AI_PRESETS } from "@/ai/presets";
import { aiName } from "@/ai/source";
import { useAiState } from "@/ai/use-ai-source";
import { SwitchRow } from "@/ai/settings/switch-row";
import { ChatHistorySection } from "@/ai/chat/chat-history-section";

const errorText = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : "Something went wrong.");

function Section({ title, badge, children, id }: { title: string; badge?: ReactNode; children: ReactNode; id?: string }) {
  return (
    <SectionCard id={id} aria-label={title} className="mb-4 p-4">
      <div className="mb-2 flex items-center gap-2">
        <h2 className="text-[15px] font-semibold">{title}</h2>
        {badge}
      </div>
      {children}
    </SectionCard>
  );
}

function Field({ label, description, children }: { label: string; description: ReactNode; children: ReactNode }) {
  return (
    <label className="mb-3 block">
      <span className="text-sm font-medium">{label}</span>
      <span className="mb-1 block text-[13px] text-muted-foreground">{description}</span>
      {children}
    </label>
  );
}

interface Draft {
  protocol: AiProtocol;
  baseUrl: string;
  apiKey: string;
  model: string;
}

const draftOf = (c: AiConfig): Draft => ({ protocol: c.protocol, baseUrl: c.baseUrl, apiKey: c.apiKey, model: c.model });

function useReviewBanner(): [boolean, (flag: boolean) => void] {
  const { userDoc } = useWorkspace();
  return [useUserState(userDoc, aiReviewBanner), (flag) => setAiReviewBanner(userDoc, flag)];
}

function DeviceSection({ config, badge }: { config: AiConfig; badge: ReactNode }) {
  const [draft, setDraft] = useState<Draft>(() => draftOf(config));
  const [showKey, setShowKey] = useState(false);
  const [result, setResult] = useState<ConnectionResult | null>(null);
  const [testing, setTesting] = useState(false);
  const [busy, setBusy] = useState(false);
  const testAbort = useRef<AbortController | null>(null);
  const baseRef = useRef<HTMLInputElement>(null);

  // The fields follow the stored record when it changes (another window, Clear).
  const storedKey = JSON.stringify(draftOf(config));
  useEffect(() => setDraft(JSON.parse(storedKey) as Draft), [storedKey]);
  useEffect(() => () => testAbort.current?.abort(), []);
  useEffect(() => {
    if (location.hash === "#ai-device") {
      document.getElementById("ai-device")?.scrollIntoView({ block: "start" });
      baseRef.current?.focus();
    }
  }, []);

  const edit = (patch: Partial<Draft>) => {
    setDraft((d) => ({ ...d, ...patch }));
    setResult(null);
  };
  const complete = draft.baseUrl.trim() !== "" && draft.model.trim() !== "";
  const stored = draftOf(config);
  const changed =
    !config.enabled ||
    draft.protocol !== stored.protocol ||
    normalizeBaseUrl(draft.baseUrl) !== stored.baseUrl ||
    draft.apiKey.trim() !== stored.apiKey ||
    draft.model.trim() !== stored.model;

  const runTest = async () => {
    testAbort.current?.abort();
    const ac = new AbortController();
    testAbort.current = ac;
    setTesting(true);
    setResult(null);
    const r = await testDeviceProvider({ ...config, ...draft, enabled: true }, ac.signal);
    if (testAbort.current !== ac) return;
    testAbort.current = null;
    setTesting(false);
    if (!ac.signal.aborted) setResult(r);
  };

  const save = async () => {
    setBusy(true);
    try {
      await saveAiConfig({ ...config, ...draft, enabled: true });
      toast.success("AI settings saved");
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const clear = async () => {
    testAbort.current?.abort();
    testAbort.current = null;
    setTesting(false);
    setBusy(true);
    try {
      await clearAiConfig();
      setResult(null);
      toast.success("Device AI settings cleared");
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Section title="Your own provider" badge={badge} id="ai-device">
      <p className="mb-3 text-[13px] text-muted-foreground">
        Connect Ollama, any OpenAI-compatible or Anthropic-compatible gateway, or bring your own API key. Works on Norvane Cloud, self-hosted, and
        local-only workspaces.
      </p>
      <div className="mb-3 flex flex-wrap gap-2">
        {AI_PRESETS.map((p) => {
          const active = draft.protocol === p.protocol && normalizeBaseUrl(draft.baseUrl) === p.baseUrl;
          return (
            <Button
              key={p.id}
              variant={active ? "primary" : "secondary"}
              size="sm"
              aria-pressed={active}
              onClick={() => edit({ protocol: p.protocol, baseUrl: p.baseUrl, model: p.model })}
            >
              {p.label}
            </Button>
          );
        })}
      </div>
      <Field label="Protocol" description="API contract spoken by your provider or gateway.">
        <select
          aria-label="AI provider protocol"
          value={draft.protocol}
          onChange={(e) => edit({ protocol: e.target.value as AiProtocol })}
          className="h-8 w-full rounded-md border border-input bg-background px-2 text-sm"
        >
          <option value="openai-compatible">OpenAI-compatible (/v1)</option>
          <option value="anthropic">Anthropic (/v1/messages)</option>
        </select>
      </Field>
      <Field label="Base URL" description="Gateway or provider root URL ending in /v1 (for example http://127.0.0.1:20128/v1)">
        <Input
          ref={baseRef}
          aria-label="AI base URL"
          placeholder="http://127.0.0.1:20128/v1"
          value={draft.baseUrl}
          onChange={(e) => edit({ baseUrl: e.target.value })}
          spellCheck={false}
        />
      </Field>
      <Field label="API key" description="Optional for local gateways. Stored only on this device, never synced to Norvane.">
        <div className="flex gap-1">
          <Input
            aria-label="AI API key"
            type={showKey ? "text" : "password"}
            placeholder="Optional for local gateways"
            value={draft.apiKey}
            onChange={(e) => edit({ apiKey: e.target.value })}
            autoComplete="off"
            spellCheck={false}
          />
          <Button variant="ghost" size="icon" aria-label={showKey ? "Hide API key" : "Show API key"} onClick={() => setShowKey((s) => !s)}>
            {showKey ? <EyeOff /> : <Eye />}
          </Button>
        </div>
      </Field>
      <Field label="Model" description="Model or combo ID accepted by your provider.">
        <Input
          aria-label="AI model"
          placeholder="e.g. default, gpt-4.1-mini, claude-sonnet-4-5"
          value={draft.model}
          onChange={(e) => edit({ model: e.target.value })}
          spellCheck={false}
        />
      </Field>
      <p role="status" data-testid="ai-test-result" className={cn("mb-3 text-[13px]", result && !result.ok ? "text-destructive" : "text-muted-foreground")}>
        {result ? (result.ok ? `Connected (${result.latencyMs} ms)` : result.message) : "API keys stay on this device and are excluded from backups."}
      </p>
      <div className="flex flex-wrap gap-2">
        <Button variant="secondary" disabled={testing || !complete} onClick={() => void runTest()}>
          {testing ? "Testing…" : "Test connection"}
        </Button>
        <Button variant="secondary" disabled={busy || !hasAiConfig(config)} onClick={() => void clear()}>
          Clear
        </Button>
        <Button disabled={busy || !complete || !changed} onClick={() => void save()}>
          Save
        </Button>
      </div>
    </Section>
  );
}

export function AiSettingsPage() {
  const config = useAiConfig();
  const { source, serverAi } = useAiState();
  const [reviewBanner, setReviewBanner] = useReviewBanner();
  const usable = config.enabled && config.baseUrl !== "" && config.model !== "";
  const metered = serverAi?.metered === true;

  const writeNow = async (patch: Partial<AiConfig>) => {
    try {
      await saveAiConfig({ ...config, ...patch });
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  useEffect(() => {
    if (location.hash === "#ai") document.getElementById("ai")?.scrollIntoView({ block: "start" });
  }, []);

  const sourceChoices: [AiSourceChoice, string][] = metered
    ? [
        ["auto", "Automatic (My model first)"],
        ["device", "My own model only"],
        ["server", "Norvane AI only"],
      ]
    : [
        ["auto", "Automatic (Device first)"],
        ["device", "This device only"],
        ["server", "Server AI only"],
      ];

  const deviceBadge =
    source.mode === "device" ? <Badge variant="success">Active</Badge> : usable ? <Badge>Not in use</Badge> : <Badge>Off</Badge>;

  return (
    <div id="ai" data-testid="ai-settings" className="max-w-2xl">
      {serverAi?.enabled ? (
        <Section title={aiName(metered)} badge={source.mode === "server" ? <Badge variant="success">Active</Badge> : <Badge>Not in use</Badge>}>
          {!metered ? (
            <div className="mb-2 flex items-start justify-between gap-3">
              <div>
                <div className="text-sm font-medium">Server AI</div>
                <p className="text-[13px] text-muted-foreground">
                  {serverAi.model ? `Configured on this server (${serverAi.model}).` : "Configured on this server for editor writing assist and workspace Chat."}
                </p>
              </div>
              <Badge variant="success">Enabled</Badge>
            </div>
          ) : null}
          {usable ? (
            <Field
              label="Active source"
              description={metered ? "Choose whether AI requests use Norvane AI or your own provider." : "Choose whether AI requests use your own provider or this server."}
            >
              <select
                aria-label="Active AI source"
                value={config.source}
                onChange={(e) => void writeNow({ source: e.target.value as AiSourceChoice })}
                className="h-8 w-full rounded-md border border-input bg-background px-2 text-sm"
              >
                {sourceChoices.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </Field>
          ) : null}
        </Section>
      ) : null}
      <Section title="Confirmations">
        <SwitchRow
          label="Let AI change and delete without asking"
          description="The AI can delete pages and rows (to Trash) and change or delete database properties without asking first."
          checked={config.allowWithoutAsking}
          onChange={(flag) => void writeNow({ allowWithoutAsking: flag })}
        />
      </Section>
      <Section title="Review">
        <SwitchRow
          label="Review banner on AI pages"
          description="Show a banner on pages an AI wrote, to mark them reviewed or undo the agent's changes."
          checked={reviewBanner}
          onChange={setReviewBanner}
        />
      </Section>
      <DeviceSection config={config} badge={deviceBadge} />
      <Section title="Chat history">
        <ChatHistorySection />
      </Section>
    </div>
  );
}
