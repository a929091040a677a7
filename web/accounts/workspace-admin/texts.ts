// The texts and rules of the Members page, the invite dialog and the
// invitation page: roles, address parsing, expiry, masked addresses, the
// member error text and which view an invitation shows.
import { WorkspaceRequestError } from "@/accounts/server";
import type { MemberRole } from "@/app/workspace-registry";
import type { InviteRole } from "@/accounts/workspace-admin/requests";

export const ROLE_LABELS: Record<MemberRole, string> = { owner: "Owner", admin: "Admin", member: "Member", viewer: "Viewer" };
export const ROLE_DESCRIPTIONS: Record<InviteRole, string> = {
  admin: "Can edit everything, and invite and manage people.",
  member: "Can read and edit every page.",
  viewer: "Can read every page, but not change anything.",
};
/** The roles offered for invitations and role changes, in this order. */
export const OFFERED_ROLES: readonly InviteRole[] = ["member", "admin", "viewer"];
export const MAX_INVITES = 20;

export type ParsedInvite = { emails: string[] } | { error: string };

/**
 * Splits the field on blanks, commas and semicolons, lower-cases, drops
 * empty and repeated entries; reports what is not an address as typed.
 */
export function parseInviteEmails(text: string): ParsedInvite {
  const seen = new Set<string>();
  const emails: string[] = [];
  const invalid: string[] = [];
  for (const raw of text.split(/[\s,;]+/)) {
    const typed = raw.trim();
    const entry = typed.toLowerCase();
    if (!entry || seen.has(entry)) continue;
    seen.add(entry);
    const at = entry.indexOf("@");
    const ok = at > 0 && entry.indexOf("@", at + 1) < 0 && entry.slice(at + 1).includes(".");
    if (ok) emails.push(entry);
    else invalid.push(typed);
  }
  if (invalid.length) return { error: `These don't look like email addresses: ${invalid.join(", ")}` };
  if (!emails.length) return { error: "Enter at least one email address." };
  if (emails.length > MAX_INVITES) return { error: "Invite at most 20 people at a time." };
  return { emails };
}

const DAY_MS = 86400000;

export function expiryText(expiresAt: string, now = Date.now()): string {
  const at = Date.parse(expiresAt);
  if (!Number.isFinite(at) || at <= now) return "Expired";
  const days = Math.ceil((at - now) / DAY_MS);
  return days <= 1 ? "Expires today" : `Expires in ${days} days`;
}

/** The first character, "***" and the part from "@" on ("***" alone without an "@" after the first character). */
export function maskAddress(email: string): string {
  const at = email.indexOf("@", 1);
  if (at < 0) return "***";
  return `${email[0]}***${email.slice(at)}`;
}

export function inviteDescription(inviter: string, workspace: string, role: string): string {
  const r = role.toLowerCase();
  return `${inviter} invited you to join ${workspace} as ${/^[aeiou]/.test(r) ? "an" : "a"} ${r}.`;
}

export function memberErrorText(err: unknown): string {
  if (!(err instanceof WorkspaceRequestError)) return "Something went wrong. Try again.";
  if (err.status === 0) return "Can't reach the server. Check your connection and try again.";
  switch (err.code) {
    case "CANNOT_CHANGE_OWNER":
      return "The owner's role can't be changed. Transfer ownership instead.";
    case "OWNER_REQUIRED":
      return "Transfer ownership first. The owner cannot leave.";
    case "OWNER_CHANGED":
      return "Ownership changed while you were doing this. The list was reloaded.";
    case "NAME_MISMATCH":
      return "That isn't the workspace's name.";
    case "RATE_LIMITED":
      return "Too many invite emails this hour. Try again later.";
    case "FORBIDDEN":
      return "You can't do that in this workspace.";
  }
  if (err.status === 429) return "Too many tries. Wait a minute.";
  if (err.status >= 500) return "The server had a problem. Try again in a moment.";
  if (err.status === 404) return "That person or workspace is no longer there.";
  return err.message;
}

export function inviteResultError(code: string): string {
  switch (code) {
    case "ALREADY_MEMBER":
      return "Already a member";
    case "INVITE_LIMIT":
      return "This workspace has too many pending invites (100). Revoke some first";
    case "MEMBER_LIMIT":
      return "This server is at its member limit. Only people who already have an account here can be invited";
    case "RATE_LIMITED":
      return "Too many invite emails this hour. Try again later";
    default:
      return "Couldn't invite this address";
  }
}

/** The avatar's letter: of the name, else of the e-mail, else "?". */
export function avatarLetter(name: string, email: string): string {
  return (name.trim()[0] ?? email.trim()[0] ?? "?").toUpperCase();
}

export type InvitationView = "invalid" | "unreachable" | "loading" | "sign-in" | "sign-up" | "join" | "wrong-account";

export function invitationView(input: {
  lookup: { email: string; hasAccount: boolean } | null;
  lookupError: unknown;
  pending: boolean;
  signedInEmail: string | null;
}): InvitationView {
  if (input.lookupError) return input.lookupError instanceof WorkspaceRequestError && input.lookupError.status === 404 ? "invalid" : "unreachable";
  if (input.pending || !input.lookup) return "loading";
  if (input.signedInEmail === null) return input.lookup.hasAccount ? "sign-in" : "sign-up";
  return input.signedInEmail.trim().toLowerCase() === input.lookup.email.trim().toLowerCase() ? "join" : "wrong-account";
}

export function joinErrorText(err: unknown): string {
  if (err instanceof WorkspaceRequestError && err.code === "EMAIL_MISMATCH") return "This invite is for a different email address.";
  if (err instanceof WorkspaceRequestError && err.status === 404) return "This invite link is no longer valid.";
  return "Couldn't join. Try again.";
}

export function inviteSignUpErrorText(err: unknown): string {
  if (!(err instanceof WorkspaceRequestError)) return "Couldn't create the account. Try again.";
  if (err.code === "ACCOUNT_EXISTS") return "An account with this email already exists. Sign in to join.";
  if (err.code === "MEMBER_LIMIT") return "This server has reached its member limit. Ask the server admin.";
  if (err.status === 404) return "This invite link is no longer valid.";
  if (err.status === 0) return "Can't reach the server. Check your connection and try again.";
  return "Couldn't create the account. Try again.";
}
