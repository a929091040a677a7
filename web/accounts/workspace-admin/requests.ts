// The server requests for a workspace's settings, its members and its
// invitations, and the invitation page's requests. Every path segment taken
// from data is percent-encoded.
import { jsonBody, seg, serverFetch } from "@/accounts/server";
import type { MemberRole } from "@/app/workspace-registry";

export type InviteRole = Exclude<MemberRole, "owner">;

export interface Member {
  userId: string;
  name: string;
  email: string;
  image?: string;
  role: MemberRole;
}

export interface Invitation {
  id: string;
  email: string;
  role: InviteRole;
  expiresAt: string;
  inviterName: string;
}

export interface InvitationLookup {
  email: string;
  hasAccount: boolean;
  inviterName: string;
  workspaceName: string;
  role: InviteRole;
}

export type InviteResult = { email: string; link: string; emailed: boolean } | { email: string; error: { code: string } };

export interface LinkPreviewReply {
  title?: string | null;
  siteName?: string | null;
  description?: string | null;
  image?: { token: string } | null;
  icon?: { token: string } | null;
}

const ws = (workspaceId: string) => `/api/v1/workspaces/${seg(workspaceId)}`;
const invite = (token: string) => `/api/v1/invites/${seg(token)}`;

async function send(path: string, method: string, body?: unknown, signal?: AbortSignal): Promise<Response> {
  return serverFetch(path, { method, signal, ...(body === undefined ? {} : jsonBody(body)) });
}
const read = async <T>(res: Response): Promise<T> => (await res.json()) as T;

export const renameServerWorkspace = (workspaceId: string, name: string) => send(ws(workspaceId), "PATCH", { name }).then(() => {});
export const setLinkPreviews = (workspaceId: string, on: boolean) => send(ws(workspaceId), "PATCH", { linkPreviews: on }).then(() => {});
export const deleteServerWorkspace = (workspaceId: string, confirmName: string) => send(ws(workspaceId), "DELETE", { confirmName }).then(() => {});
export const transferOwnership = (workspaceId: string, userId: string) => send(`${ws(workspaceId)}/transfer`, "POST", { userId }).then(() => {});

export async function listMembers(workspaceId: string, signal?: AbortSignal): Promise<Member[]> {
  const reply = await read<unknown>(await serverFetch(`${ws(workspaceId)}/members`, { signal }));
  return Array.isArray(reply) ? (reply as Member[]) : [];
}
export const changeRole = (workspaceId: string, userId: string, role: InviteRole) =>
  send(`${ws(workspaceId)}/members/${seg(userId)}`, "PATCH", { role }).then(() => {});
/** Removes a member; with the user's own id, leaves the workspace. */
export const removeMember = (workspaceId: string, userId: string) => send(`${ws(workspaceId)}/members/${seg(userId)}`, "DELETE").then(() => {});

export async function listInvites(workspaceId: string, signal?: AbortSignal): Promise<Invitation[]> {
  const reply = await read<unknown>(await serverFetch(`${ws(workspaceId)}/invites`, { signal }));
  return Array.isArray(reply) ? (reply as Invitation[]) : [];
}
export async function sendInvites(workspaceId: string, emails: string[], role: InviteRole): Promise<InviteResult[]> {
  const reply = await read<unknown>(await send(`${ws(workspaceId)}/invites`, "POST", { emails, role }));
  return Array.isArray(reply) ? (reply as InviteResult[]) : [];
}
export const renewInvite = async (workspaceId: string, id: string) =>
  read<{ link: string; emailed: boolean }>(await send(`${ws(workspaceId)}/invites/${seg(id)}/renew`, "POST"));
export const revokeInvite = (workspaceId: string, id: string) => send(`${ws(workspaceId)}/invites/${seg(id)}`, "DELETE").then(() => {});

export const lookupInvite = async (token: string, signal?: AbortSignal) => read<InvitationLookup>(await serverFetch(invite(token), { signal }));
export const acceptInvite = async (token: string) => read<{ workspaceId: string }>(await send(`${invite(token)}/accept`, "POST"));
export const declineInvite = (token: string) => send(`${invite(token)}/decline`, "POST").then(() => {});

/** Creates the invited person's account; a reply that signs in carries the session in "set-auth-token", which is kept. */
export async function signUpThroughInvite(token: string, name: string, password: string): Promise<{ workspaceId: string; verificationRequired?: boolean }> {
  const res = await send(`${invite(token)}/sign-up`, "POST", { name, password });
  // The auth client loads only here, not with every screen that makes these requests.
  await (await import("@/accounts/auth-client")).keepAuthToken(res.headers);
  return read(res);
}

export const fetchLinkPreview = async (workspaceId: string, url: string, signal?: AbortSignal) =>
  read<LinkPreviewReply>(await send(`${ws(workspaceId)}/link-preview`, "POST", { url }, signal));
export const fetchPreviewImage = async (workspaceId: string, token: string, signal?: AbortSignal) =>
  (await send(`${ws(workspaceId)}/link-preview/image`, "POST", { token }, signal)).blob();
