// What the API & agents page shows to copy: the CLI, MCP and capture
// snippets for a server and a token, blocks with a copy button, tabs of
// them, and the agent skill hint.
import { useState, type ReactNode } from "react";
import { Button } from "@/app/kit/button";
import { toast } from "@/app/kit/toaster";

/** Where "About the skill" leads. */
export const SKILL_DOCS_URL = "https://norvane.app/docs/agent-skill";
/** Stands for a token in the documentation. */
export const PLACEHOLDER_TOKEN = "nv_your_token";
/** How every token begins. */
export const TOKEN_PREFIX = "nv_";

export const cliLogin = (server: string, token: string) => `norvane auth login --url ${server} --token ${token}`;

export const mcpRemote = (server: string, token: string) =>
  JSON.stringify({ mcpServers: { norvane: { url: `${server}/api/v1/mcp`, headers: { Authorization: `Bearer ${token}` } } } }, null, 2);

export const MCP_LOCAL = JSON.stringify({ mcpServers: { norvane: { command: "norvane", args: ["mcp"] } } }, null, 2);

export const captureCurl = (server: string, token: string) =>
  [`curl -X POST ${server}/api/v1/capture \\`, `  -H "Authorization: Bearer ${token}" \\`, `  -H "Content-Type: application/json" \\`, `  -d '{"url": "https://example.com"}'`].join("\n");

export async function copyText(text: string, failure: string, done?: () => void): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    done?.();
  } catch {
    toast.error(failure);
  }
}

/** A snippet with its "Copy" button; `failure` is the notice when the clipboard refuses. */
export function CopyBlock({ text, failure, label = "Copy", inline = false }: { text: string; failure: string; label?: string; inline?: boolean }) {
  return (
    <div className="flex items-start gap-2" data-testid="copy-block">
      {inline ? (
        <code className="min-w-0 flex-1 break-all rounded bg-muted px-2 py-1 text-xs">{text}</code>
      ) : (
        <pre className="min-w-0 flex-1 overflow-auto rounded bg-muted p-2 text-xs whitespace-pre-wrap">{text}</pre>
      )}
      <Button size="sm" variant="ghost" aria-label={label === "Copy" ? undefined : label} onClick={() => void copyText(text, failure)}>
        Copy
      </Button>
    </div>
  );
}

/** Tabs drawn as buttons (they switch on click, as every control here does). */
export function SnippetTabs({ tabs, initial }: { tabs: { tab: string; body: ReactNode }[]; initial?: string }) {
  const [tab, setTab] = useState(initial ?? tabs[0]?.tab ?? "");
  const current = tabs.find((t) => t.tab === tab) ?? tabs[0];
  if (!current) return null;
  return (
    <div>
      <div className="mb-2 flex gap-1" role="tablist">
        {tabs.map((t) => (
          <Button key={t.tab} size="sm" variant={t.tab === current.tab ? "secondary" : "ghost"} role="tab" aria-selected={t.tab === current.tab} onClick={() => setTab(t.tab)}>
            {t.tab}
          </Button>
        ))}
      </div>
      <div role="tabpanel" aria-label={current.tab}>
        {current.body}
      </div>
    </div>
  );
}

export function SkillHint({ failure }: { failure: string }) {
  return (
    <div className="flex flex-col gap-1 text-xs text-muted-foreground" data-testid="skill-hint">
      <span>Using an AI agent? Install the Norvane skill:</span>
      <CopyBlock text="norvane skill install" failure={failure} inline />
      <a href={SKILL_DOCS_URL} target="_blank" rel="noreferrer noopener" className="self-start underline">
        About the skill
      </a>
    </div>
  );
}
