// Settings > API & agents: the workspace API tokens (create, list, revoke)
// and how to connect the CLI, agents and capture with one.
import { useEffect, useMemo, useState } from "react";
import { KeyRound } from "lucide-react";
import { Button } from "@/app/kit/button";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Input } from "@/app/kit/input";
import { toast } from "@/app/kit/toaster";
import { useWorkspace } from "@/app/workspace-provider";
import { serverFetch } from "@/accounts/server";
import type { ServerWorkspace } from "@/accounts/server-workspaces";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { LoadFailedRow } from "./load-failed-row";
import { captureCurl, cliLogin, CopyBlock, copyText, mcpRemote, SkillHint, SnippetTabs } from "./snippets";
import { usePublicServerUrl } from "./use-public-server";
import { ApiDocsDialog } from "./api-docs";
import { CaptureCard } from "./capture-card";
import { createToken, LIMIT_HINT, listTokens, readDailyLimit, revokeToken, tokenDescription, type ApiToken, type CreatedToken, type TokenScope } from "./api";

const PERMISSIONS: { label: string; scopes: TokenScope[]; text: string }[] = [
  { label: "Read & write (CLI, MCP, Capture)", scopes: ["read", "write", "capture"], text: "Search, read, create and edit notes and database rows, plus Inbox capture." },
  { label: "Read only (CLI, MCP)", scopes: ["read"], text: "Search and read pages and databases. Cannot change anything." },
  { label: "Capture only (Inbox)", scopes: ["capture"], text: "Send links and text into the Inbox. Cannot read or edit notes." },
];
const EXPIRIES: { label: string; days: null | 30 | 90 | 365 }[] = [
  { label: "No expiry", days: null },
  { label: "30 days", days: 30 },
  { label: "90 days", days: 90 },
  { label: "1 year", days: 365 },
];

const SNIPPET_COPY_FAILED = "Could not copy. Select the snippet and copy it by hand.";

function snippets(server: string, token: CreatedToken): { tab: string; text: string }[] {
  const out: { tab: string; text: string }[] = [];
  if (token.scopes.includes("read") || token.scopes.includes("write")) {
    out.push({ tab: "CLI", text: cliLogin(server, token.token) });
    out.push({ tab: "MCP", text: mcpRemote(server, token.token) });
  }
  if (token.scopes.includes("capture")) out.push({ tab: "Capture cURL", text: captureCurl(server, token.token) });
  return out;
}

/** The new token's secret, shown once: it lives in this dialog's state only. */
function SecretView({ token, onDone }: { token: CreatedToken; onDone: () => void }) {
  const [copied, setCopied] = useState(false);
  const server = usePublicServerUrl();
  const tabs = snippets(server, token);
  const agents = token.scopes.includes("read") || token.scopes.includes("write");
  return (
    <>
      <DialogHeader>
        <DialogTitle>Copy your token now</DialogTitle>
        <DialogDescription>This is the only time it is shown. Store it somewhere safe; if it is lost, revoke it and create another.</DialogDescription>
      </DialogHeader>
      <div className="flex items-center gap-2">
        <code className="min-w-0 flex-1 break-all rounded bg-muted px-2 py-1 text-xs" data-testid="token-secret">
          {token.token}
        </code>
        <Button size="sm" variant="secondary" onClick={() => void copyText(token.token, "Could not copy. Select the token and copy it by hand.", () => {
          setCopied(true);
          setTimeout(() => setCopied(false), 2000);
        })}>
          {copied ? "Copied" : "Copy token"}
        </Button>
      </div>
      <SnippetTabs tabs={tabs.map((t) => ({ tab: t.tab, body: <CopyBlock text={t.text} failure={SNIPPET_COPY_FAILED} /> }))} />
      {agents ? <SkillHint failure={SNIPPET_COPY_FAILED} /> : null}
      <DialogFooter>
        <Button onClick={onDone}>Done</Button>
      </DialogFooter>
    </>
  );
}

function CreateDialog({ open, onOpenChange, onCreated }: { open: boolean; onOpenChange: (o: boolean) => void; onCreated: () => void }) {
  const { workspaceId } = useWorkspace();
  const [workspaces, setWorkspaces] = useState<ServerWorkspace[] | null>(null);
  const [name, setName] = useState("");
  const [ws, setWs] = useState("");
  const [perm, setPerm] = useState(0);
  const [expiry, setExpiry] = useState(0);
  const [limit, setLimit] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [created, setCreated] = useState<CreatedToken | null>(null);

  useEffect(() => {
    if (!open) return;
    setName("");
    setLimit("");
    setError(null);
    setCreated(null);
    setWorkspaces(null);
    void serverFetch("/api/v1/workspaces")
      .then((r) => r.json())
      .then((list: unknown) => {
        const all = Array.isArray(list) ? (list as ServerWorkspace[]) : [];
        const sorted = [...all.filter((w) => w.id === workspaceId), ...all.filter((w) => w.id !== workspaceId)];
        setWorkspaces(sorted);
        setWs(sorted[0]?.id ?? "");
      })
      .catch(() => setWorkspaces([]));
  }, [open, workspaceId]);

  const viewer = workspaces?.find((w) => w.id === ws)?.role === "viewer";
  const allowed = useMemo(() => PERMISSIONS.map((p, i) => ({ ...p, i })).filter((p) => !viewer || !p.scopes.includes("write")), [viewer]);
  const chosen = allowed.find((p) => p.i === perm) ?? allowed[0];
  const writes = chosen?.scopes.includes("write") ?? false;
  const dailyLimit = writes ? readDailyLimit(limit) : undefined;
  const canCreate = !!ws && !!name.trim() && dailyLimit !== null && !busy;

  const submit = async () => {
    if (!canCreate || !chosen) return;
    setBusy(true);
    setError(null);
    try {
      const token = await createToken({
        name: name.trim(),
        workspaceId: ws,
        expiresInDays: EXPIRIES[expiry].days,
        scopes: chosen.scopes,
        ...(dailyLimit !== undefined && dailyLimit !== null ? { dailyWriteLimit: dailyLimit } : {}),
      });
      setCreated(token);
      onCreated();
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : "The token could not be created. Try again.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(o) => {
        if (!busy) onOpenChange(o);
      }}
    >
      <DialogContent className="max-w-lg">
        {created ? (
          <SecretView
            token={created}
            onDone={() => {
              setCreated(null);
              onOpenChange(false);
            }}
          />
        ) : (
          <>
            <DialogHeader>
              <DialogTitle>Create an API token</DialogTitle>
              <DialogDescription>Choose a workspace and permissions for the CLI, MCP agents, or capture.</DialogDescription>
            </DialogHeader>
            <div className="flex flex-col gap-3 text-sm">
              <label className="flex flex-col gap-1">
                Name
                <Input aria-label="Token name" maxLength={100} value={name} onChange={(e) => setName(e.target.value)} />
              </label>
              <label className="flex flex-col gap-1">
                Workspace
                <select aria-label="Workspace" className="rounded-md border border-border bg-background px-2 py-1" value={ws} onChange={(e) => setWs(e.target.value)} disabled={!workspaces?.length}>
                  {workspaces === null ? <option>Loading…</option> : workspaces.length === 0 ? <option>No workspace on the server</option> : null}
                  {workspaces?.map((w) => (
                    <option key={w.id} value={w.id}>
                      {w.name}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex flex-col gap-1">
                Permissions
                <select aria-label="Permissions" className="rounded-md border border-border bg-background px-2 py-1" value={chosen?.i ?? 0} onChange={(e) => setPerm(Number(e.target.value))}>
                  {allowed.map((p) => (
                    <option key={p.i} value={p.i}>
                      {p.label}
                    </option>
                  ))}
                </select>
                <span className="text-xs text-muted-foreground">{chosen?.text}</span>
              </label>
              <label className="flex flex-col gap-1">
                Expires
                <select aria-label="Expires" className="rounded-md border border-border bg-background px-2 py-1" value={expiry} onChange={(e) => setExpiry(Number(e.target.value))}>
                  {EXPIRIES.map((x, i) => (
                    <option key={x.label} value={i}>
                      {x.label}
                    </option>
                  ))}
                </select>
              </label>
              {writes ? (
                <label className="flex flex-col gap-1">
                  Max changes per day
                  <Input aria-label="Max changes per day" inputMode="numeric" placeholder="No limit" value={limit} onChange={(e) => setLimit(e.target.value)} />
                  <span className={dailyLimit === null ? "text-xs text-destructive" : "text-xs text-muted-foreground"}>
                    {dailyLimit === null ? LIMIT_HINT : "Optional. The token stops changing notes once it has made this many changes in 24 hours."}
                  </span>
                </label>
              ) : null}
              {error ? (
                <p role="alert" className="text-xs text-destructive">
                  {error}
                </p>
              ) : null}
            </div>
            <DialogFooter>
              <Button variant="secondary" onClick={() => onOpenChange(false)} disabled={busy}>
                Cancel
              </Button>
              <Button onClick={() => void submit()} disabled={!canCreate}>
                {busy ? "Creating…" : "Create token"}
              </Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}

export function ApiAgentsPage() {
  const [tokens, setTokens] = useState<ApiToken[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [creating, setCreating] = useState(false);
  const [revoking, setRevoking] = useState<ApiToken | null>(null);
  const [docs, setDocs] = useState(false);
  const load = () => {
    setFailed(false);
    listTokens()
      .then(setTokens)
      .catch(() => setFailed(true));
  };
  useEffect(load, []);

  return (
    <div data-testid="api-page">
      <SettingsSection
        title="API tokens"
        id="api-tokens"
        action={
          <>
            <Button size="sm" variant="secondary" onClick={() => setDocs(true)}>
              Docs
            </Button>
            <Button size="sm" onClick={() => setCreating(true)}>
              Create token
            </Button>
          </>
        }
      >
        <SettingsRow label="Connect CLI, AI agents & capture" description="A token gives the norvane CLI, MCP agents, scripts or shortcuts scoped access to one workspace." />
        {failed ? (
          <LoadFailedRow label="Tokens could not be loaded" onRetry={load} />
        ) : tokens && tokens.length === 0 ? (
          <SettingsRow label="No tokens yet" description="Nothing can capture into your notes." />
        ) : (
          tokens?.map((t) => (
            <SettingsRow key={t.id} label={<span className="inline-flex items-center gap-1"><KeyRound className="size-3.5" />{t.name || "Untitled token"}</span>} description={tokenDescription(t)}>
              <Button size="sm" variant="secondary" onClick={() => setRevoking(t)}>
                Revoke
              </Button>
            </SettingsRow>
          ))
        )}
      </SettingsSection>
      <CaptureCard onCreateToken={() => document.getElementById("api-tokens")?.scrollIntoView({ behavior: "smooth", block: "start" })} />
      <CreateDialog open={creating} onOpenChange={setCreating} onCreated={load} />
      <ApiDocsDialog open={docs} onOpenChange={setDocs} />
      <ConfirmDialog
        open={!!revoking}
        onOpenChange={(o) => (o ? undefined : setRevoking(null))}
        title={`Revoke "${revoking?.name || "this token"}"?`}
        description="Anything using it stops working right away. This cannot be undone."
        confirmLabel="Revoke"
        busyLabel="Revoking…"
        onConfirm={async () => {
          if (!revoking) return;
          try {
            await revokeToken(revoking.id);
            toast.success("Token revoked");
            load();
          } catch {
            toast.error("Could not revoke the token. Try again.");
          }
        }}
      />
    </div>
  );
}
