// Tests against the local Norvane server: accounts made over its real auth
// routes, and sync engines that reach it through the real provider.
import WebSocket from "ws";
import { startNorvaneServer, type NorvaneServer } from "../../testing/server/norvane.mjs";
import { WorkspaceRequestError } from "@/accounts/server";
import { DocManager } from "@/sync/doc-manager";
import { isProviderOrigin, SyncEngine, type SyncEngineOptions } from "@/sync/sync-engine";
import { TicketCache } from "@/sync/ticket-cache";
import { MemoryStore } from "@/sync/test-fakes";

// The server's certificate is made at its start; these tests trust it.
process.env.NODE_TLS_REJECT_UNAUTHORIZED = "0";

export { startNorvaneServer, type NorvaneServer };

export interface TestAccount {
  id: string;
  token: string;
}

async function post(server: NorvaneServer, path: string, body: unknown, token?: string) {
  return fetch(server.origin + path, {
    method: "POST",
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
}

export async function signUpAccount(server: NorvaneServer, email: string, name = email.split("@")[0]): Promise<TestAccount> {
  const res = await post(server, "/api/v1/auth/sign-up/email", { name, email, password: "correct horse battery" });
  if (!res.ok) throw new Error(`sign-up failed: ${res.status} ${await res.text()}`);
  const token = res.headers.get("set-auth-token") ?? "";
  return { id: server.userByEmail(email)!.id, token };
}

export async function createServerWorkspace(server: NorvaneServer, owner: TestAccount, id: string): Promise<void> {
  const res = await post(server, "/api/v1/workspaces", { id, name: id }, owner.token);
  if (!res.ok) throw new Error(`workspace create failed: ${res.status}`);
}

/** The REST calls an engine makes, as the given account, with statuses kept as `WorkspaceRequestError`. */
export function restFor(server: NorvaneServer, account: TestAccount) {
  const call = async (path: string, init: RequestInit = {}) => {
    const res = await fetch(server.origin + path, {
      ...init,
      headers: { "content-type": "application/json", authorization: `Bearer ${account.token}` },
    });
    if (!res.ok) {
      const body = (await res.json().catch(() => null)) as { error?: { code?: string; message?: string } } | null;
      throw new WorkspaceRequestError(body?.error?.message ?? "failed", res.status, body?.error?.code);
    }
    return res.json();
  };
  return {
    ticket: async () => ((await call("/api/v1/sync/ticket", { method: "POST", body: JSON.stringify({ contentVersion: 6 }) })) as { ticket: string }).ticket,
    listDocs: (workspaceId: string) => async (since: string | null, cursor: string | null) => {
      const q = new URLSearchParams();
      if (since) q.set("since", since);
      if (cursor) q.set("cursor", cursor);
      return call(`/api/v1/workspaces/${encodeURIComponent(workspaceId)}/docs?${q}`);
    },
  };
}

export interface TestClient {
  engine: SyncEngine;
  docs: DocManager;
  store: MemoryStore;
  tickets: TicketCache;
  destroy(): void;
}

/** One program's view of a workspace: its own store, document manager and engine. */
export function startClient(
  server: NorvaneServer,
  account: TestAccount,
  workspaceId: string,
  extra: Partial<SyncEngineOptions> = {},
): TestClient {
  const store = new MemoryStore();
  const docs = new DocManager({ store, workspaceId, isRemoteOrigin: isProviderOrigin, followLifecycle: false, openChannel: () => null, flushIntervalMs: 10 });
  const rest = restFor(server, account);
  const tickets = new TicketCache(rest.ticket);
  const engine = new SyncEngine({
    docs,
    store,
    workspaceId,
    socketUrl: server.origin.replace(/^https/, "wss") + "/api/sync",
    tickets,
    listServerDocs: rest.listDocs(workspaceId),
    isOwner: () => true,
    viewer: false,
    userId: account.id,
    onMembershipChanged: () => {},
    onAccessDenied: () => {},
    network: { isOnline: () => true, onNetworkChange: () => () => {} },
    visibility: { hidden: () => false, onChange: () => () => {} },
    WebSocketPolyfill: WebSocket,
    ...extra,
  });
  return {
    engine,
    docs,
    store,
    tickets,
    destroy() {
      engine.destroy();
      docs.destroy();
    },
  };
}

/** Resolves once `check` holds, polling; rejects after `timeoutMs`. */
export async function until(check: () => boolean, what: string, timeoutMs = 10000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
