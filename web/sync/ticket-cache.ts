// The socket ticket: fetched from the server, kept for 30 seconds, shared by
// concurrent requests, dropped when the server refuses it.
import { jsonBody, serverFetch, WorkspaceRequestError } from "@/accounts/server";

export const TICKET_TTL_MS = 30000;
export const CONTENT_VERSION = 6;

export async function fetchTicket(): Promise<string> {
  const res = await serverFetch("/api/v1/sync/ticket", { method: "POST", ...jsonBody({ contentVersion: CONTENT_VERSION }) });
  const body = (await res.json()) as { ticket?: unknown };
  if (typeof body?.ticket !== "string") throw new WorkspaceRequestError("The server sent no ticket", res.status);
  return body.ticket;
}

export class TicketCache {
  private ticket: { value: string; at: number } | null = null;
  private inflight: Promise<string> | null = null;

  constructor(
    private readonly fetcher: () => Promise<string> = fetchTicket,
    private readonly now: () => number = Date.now,
  ) {}

  get(): Promise<string> {
    if (this.ticket && this.now() - this.ticket.at < TICKET_TTL_MS) return Promise.resolve(this.ticket.value);
    this.inflight ??= this.fetcher().then(
      (value) => {
        this.inflight = null;
        this.ticket = { value, at: this.now() };
        return value;
      },
      (err: unknown) => {
        this.inflight = null;
        const status = err instanceof WorkspaceRequestError ? err.status : 0;
        if (status === 401 || status === 403 || status === 426) this.ticket = null;
        throw err;
      },
    );
    return this.inflight;
  }

  drop(): void {
    this.ticket = null;
  }
}
