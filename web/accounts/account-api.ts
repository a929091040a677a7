// The signed-in account's own requests: its sign-in methods, Google
// disconnect and deleting the account, with the texts their failures show.
import { useQuery } from "@tanstack/react-query";
import { jsonBody, serverFetch, WorkspaceRequestError } from "@/accounts/server";

export const ACCOUNT_METHODS_KEY = ["account-methods"] as const;

export interface AccountMethods {
  password: boolean;
  google: { email: string | null } | null;
}

export function normaliseMethods(raw: unknown): AccountMethods {
  const r = raw && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  const g = r.google && typeof r.google === "object" ? (r.google as Record<string, unknown>) : null;
  return { password: r.password !== false, google: g ? { email: typeof g.email === "string" ? g.email : null } : null };
}

export async function fetchAccountMethods(): Promise<AccountMethods> {
  return normaliseMethods(await (await serverFetch("/api/v1/account/methods")).json());
}

/** The sign-in methods while signed in: fresh for 10 seconds, not retried. */
export function useAccountMethods(signedIn: boolean) {
  return useQuery({ queryKey: ACCOUNT_METHODS_KEY, queryFn: fetchAccountMethods, enabled: signedIn, staleTime: 10000, retry: false });
}

export async function disconnectGoogle(): Promise<void> {
  await serverFetch("/api/v1/account/google", { method: "DELETE" });
}

export class AccountDeletionError extends Error {
  override readonly name = "AccountDeletionError";
  constructor(
    message: string,
    readonly status: number,
    readonly code: string | undefined,
    readonly workspaces: { id: string; name: string }[],
  ) {
    super(message);
  }
}

function listedWorkspaces(body: unknown): { id: string; name: string }[] {
  const list = (body as { error?: { workspaces?: unknown } } | undefined)?.error?.workspaces;
  if (!Array.isArray(list)) return [];
  return list.filter(
    (w): w is { id: string; name: string } => !!w && typeof w === "object" && typeof (w as { id?: unknown }).id === "string" && typeof (w as { name?: unknown }).name === "string",
  ).map((w) => ({ id: w.id, name: w.name }));
}

/** Deletes the account, confirmed by its password or its typed address. Failures are `AccountDeletionError`s. */
export async function deleteAccount(confirm: { password: string } | { confirmEmail: string }): Promise<void> {
  try {
    await serverFetch("/api/v1/account", { method: "DELETE", ...jsonBody(confirm) });
  } catch (err) {
    if (err instanceof WorkspaceRequestError) throw new AccountDeletionError(err.message, err.status, err.code, listedWorkspaces(err.body));
    throw new AccountDeletionError(err instanceof Error ? err.message : "Network error", 0, undefined, []);
  }
}

export type DeletionFailure =
  | { kind: "text"; text: string }
  | { kind: "reauth"; text: string }
  | { kind: "transfer"; text: string; workspaces: { id: string; name: string }[] };

export function deletionFailure(err: unknown): DeletionFailure {
  const text = (t: string): DeletionFailure => ({ kind: "text", text: t });
  if (!(err instanceof AccountDeletionError)) return text("Something went wrong. Try again.");
  if (err.status === 0) return text("Can't reach the server. Check your connection and try again.");
  switch (err.code) {
    case "INVALID_PASSWORD":
      return text("The password is not correct.");
    case "RATE_LIMITED":
      return text("Too many tries. Wait a minute and try again.");
    case "LAST_ACCOUNT":
      return text("This is the server's only account. To delete it, delete the server's data.");
    case "EMAIL_MISMATCH":
      return text("That email doesn't match your account.");
    case "REAUTH_REQUIRED":
      return { kind: "reauth", text: "For your safety, sign in with Google again" };
    case "TRANSFER_FIRST":
      return { kind: "transfer", text: "Transfer ownership of these workspaces first:", workspaces: err.workspaces };
  }
  if (err.status === 429) return text("Too many tries. Wait a minute and try again.");
  if (err.status >= 500) return text("The server had a problem. Try again in a moment.");
  return text(err.message);
}
