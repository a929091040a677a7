// Key notices between tabs on the broadcast channel "norvane-e2ee". A post
// reaches the other tabs and this tab's own listeners, so every view reacts
// the same way whichever tab unlocked.

export const E2EE_CHANNEL_NAME = "norvane-e2ee";

export type E2eeMessage =
  | { type: "unlocked"; accountId: string }
  | { type: "locked"; accountId: string }
  | { type: "keys-updated"; accountId: string; workspaceId: string };

/** The message as sent, or null for anything this version does not know. */
export function readE2eeMessage(value: unknown): E2eeMessage | null {
  if (!value || typeof value !== "object") return null;
  const m = value as Record<string, unknown>;
  if (typeof m.accountId !== "string") return null;
  if (m.type === "unlocked" || m.type === "locked") return { type: m.type, accountId: m.accountId };
  if (m.type === "keys-updated" && typeof m.workspaceId === "string")
    return { type: "keys-updated", accountId: m.accountId, workspaceId: m.workspaceId };
  return null;
}

export class E2eeChannel {
  private readonly listeners = new Set<(message: E2eeMessage, fromOtherTab: boolean) => void>();
  private channel: BroadcastChannel | null = null;

  constructor(name: string = E2EE_CHANNEL_NAME) {
    if (typeof BroadcastChannel === "undefined") return;
    try {
      this.channel = new BroadcastChannel(name);
      this.channel.onmessage = (e: MessageEvent) => {
        const m = readE2eeMessage(e.data);
        if (m) this.deliver(m, true);
      };
    } catch {
      this.channel = null;
    }
  }

  post(message: E2eeMessage): void {
    try {
      this.channel?.postMessage(message);
    } catch {
      // A closed channel still tells this tab.
    }
    this.deliver(message, false);
  }

  /** `fromOtherTab` tells a notice another tab posted from one of this tab's own. */
  subscribe(listener: (message: E2eeMessage, fromOtherTab: boolean) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  close(): void {
    this.channel?.close();
    this.channel = null;
    this.listeners.clear();
  }

  private deliver(message: E2eeMessage, fromOtherTab: boolean): void {
    for (const l of [...this.listeners]) {
      try {
        l(message, fromOtherTab);
      } catch (err) {
        console.error("Key notice listener failed", err);
      }
    }
  }
}

let shared: E2eeChannel | null = null;

/** This tab's channel. */
export function e2eeChannel(): E2eeChannel {
  return (shared ??= new E2eeChannel());
}

/** For tests: replaces the shared channel. */
export function setE2eeChannel(channel: E2eeChannel | null): void {
  shared = channel;
}
