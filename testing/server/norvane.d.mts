import type { BlobControls } from "./blobs.d.mts";
import type { ChatControls } from "./chats.d.mts";
import type { NumberControls } from "./numbers.d.mts";
export interface OutboxMail {
  to: string;
  kind: "verify" | "reset" | "invite";
  url: string;
  token: string;
}
export interface ServerControls {
  set(
    values: Partial<{
      name: string;
      version: string;
      email: boolean;
      google: boolean;
      signup: "open" | "closed";
      hasUsers: boolean | undefined;
      googleEmail: string;
      maxFileBytes: number | undefined;
      /** Accounts the server allows; invitations of new addresses past it answer "MEMBER_LIMIT". */
      memberLimit: number | undefined;
      /** Invite mails allowed per hour; past it "RATE_LIMITED". */
      inviteMailsPerHour: number | undefined;
      /** Whether the server offers link previews (default true). */
      linkPreviews: boolean;
      /** Whether the server offers chat sync (default true). */
      aiChatSync: boolean;
    }>,
  ): void;
  setRole(workspaceId: string, userId: string, role: string | null): void;
  suspend(userId: string, on?: boolean): void;
  seal(name: string): void;
  silence(on?: boolean): void;
}
export interface NorvaneServer {
  port: number;
  origin: string;
  cert: string;
  certPath: string;
  outbox: OutboxMail[];
  controls: ServerControls;
  db: { user: { id: string; email: string; role?: string; emailVerified: boolean }[] };
  userByEmail(email: string): { id: string; email: string; role?: string; emailVerified: boolean } | null;
  call(method: string, path: string, opts?: { body?: unknown; token?: string }): Promise<{ status: number; headers: Record<string, string | string[] | undefined>; json: any }>;
  workspaces: Map<string, { id: string; name: string; createdAt: string; members: Map<string, string>; linkPreviews?: boolean }>;
  /** The encryption requests and their stored state. */
  e2ee: { memberLeft(workspaceId: string, userId: string): void; state: { accounts: Map<string, any>; spaces: Map<string, any>; space(workspaceId: string): any; currentEpoch(space: any): number } };
  blobs: BlobControls;
  chats: ChatControls;
  /** Row numbers of encrypted databases: the settings and numbers kept for one, or null. */
  numbers: NumberControls;
  /** The account requests: `settings.reauthAfterMs` is how old a Google-only session may be to delete the account. */
  account: { settings: { reauthAfterMs: number }; linkGoogle(userId: string, email: string): void };
  members: {
    invites: Map<string, { id: string; token: string; workspaceId: string; email: string; role: string; expiresAt: number; inviterId: string }>;
    /** Link previews resolve these names to `address` (checked) and connect to `connect` (a fixture). */
    hosts: Map<string, { address: string; connect?: { host: string; port: number } }>;
  };
  docState(name: string): Uint8Array | null;
  /** Every document the server stores is written under "<dataDir>/docs". */
  dataDir: string;
  unsealing(workspaceId: string): string[];
  socketCount(): number;
  close(): Promise<void>;
}
export const CONTENT_VERSION: number;
export function startNorvaneServer(options?: {
  name?: string;
  email?: boolean;
  google?: boolean;
  signup?: "open" | "closed";
  version?: string;
  port?: number;
  /** The most accounts the server holds. */
  memberLimit?: number;
}): Promise<NorvaneServer>;
