// The auth client of the chosen server: bearer sessions (never cookies), the
// token kept in the platform's token store, and one wrapper that turns every
// failure into an `AuthRequestError`.
import { createAuthClient } from "better-auth/client";
import { authBase, clearSessionToken, serverOrigin } from "@/accounts/server";
import { getPlatform } from "@/platform/use-session";
import { AuthRequestError } from "@/accounts/auth-request-error";

export const AUTH_BASE_PATH = "/api/v1/auth";

export { AuthRequestError } from "@/accounts/auth-request-error";

export interface SessionUser {
  id: string;
  name: string;
  email: string;
  emailVerified: boolean;
  image?: string | null;
  [extra: string]: unknown;
}

export interface Session {
  user: SessionUser;
  [extra: string]: unknown;
}

async function readToken(): Promise<string> {
  try {
    return (await getPlatform()?.tokenStore.get()) ?? "";
  } catch {
    return "";
  }
}

/** Stores the session token a successful reply carries in "set-auth-token". */
export async function keepAuthToken(headers: Headers): Promise<void> {
  const token = headers.get("set-auth-token");
  if (token) await getPlatform()?.tokenStore.set(token);
}

function makeClient(origin: string) {
  return createAuthClient({
    baseURL: origin,
    basePath: AUTH_BASE_PATH,
    disableDefaultFetchPlugins: true,
    fetchOptions: {
      credentials: "omit",
      auth: { type: "Bearer", token: readToken },
      onSuccess: async (ctx) => {
        await keepAuthToken(ctx.response.headers);
      },
    },
  });
}

type Client = ReturnType<typeof makeClient>;
let cached: { origin: string; client: Client } | null = null;

/** The client for the chosen server, recreated when the server changes. */
export function authClient(): Client {
  const origin = authBase();
  if (!cached || cached.origin !== origin) cached = { origin, client: makeClient(origin) };
  return cached.client;
}

type Result<T> = { data: T | null; error: { message?: string; status?: number; code?: string } | null };

/** Runs one auth call: a thrown error or an error result becomes an `AuthRequestError`. */
export async function authCall<T>(run: () => Promise<Result<T>>): Promise<T> {
  let result: Result<T>;
  try {
    result = await run();
  } catch (e) {
    throw new AuthRequestError(e instanceof Error ? e.message : String(e), 0);
  }
  if (result.error) {
    const { message, status, code } = result.error;
    // A request that never reached the server has no status.
    throw new AuthRequestError(message || "Request failed", typeof status === "number" ? status : 0, code);
  }
  return result.data as T;
}

/** The signed-in session, or null; a null session clears the token. */
export async function getSession(): Promise<Session | null> {
  if (!serverOrigin()) return null;
  const data = await authCall(() => authClient().getSession() as Promise<Result<Session | null>>);
  if (!data?.user) {
    await clearSessionToken();
    return null;
  }
  return data;
}

export async function signIn(email: string, password: string): Promise<void> {
  await authCall(() => authClient().signIn.email({ email, password }) as Promise<Result<unknown>>);
}

/** Signs up; when the reply carries no session token, signs in with the same details. */
export async function signUp(name: string, email: string, password: string): Promise<void> {
  const data = await authCall(() => authClient().signUp.email({ name, email, password }) as Promise<Result<{ token?: string | null }>>);
  if (!data?.token) await signIn(email, password);
}

/** Signs out; the token is cleared even when the request fails. */
export async function signOut(): Promise<void> {
  try {
    await authCall(() => authClient().signOut() as Promise<Result<unknown>>);
  } finally {
    await clearSessionToken();
  }
}

export async function requestPasswordReset(email: string): Promise<void> {
  await authCall(
    () => authClient().requestPasswordReset({ email, redirectTo: serverOrigin() + "/reset-password" }) as Promise<Result<unknown>>,
  );
}

export async function resetPassword(token: string, newPassword: string): Promise<void> {
  await authCall(() => authClient().resetPassword({ token, newPassword }) as Promise<Result<unknown>>);
}

export async function sendVerificationEmail(email: string): Promise<void> {
  await authCall(() => authClient().sendVerificationEmail({ email, callbackURL: "/?verified=1" }) as Promise<Result<unknown>>);
}

/** Exchanges a browser sign-in's code and verifier for a session token. */
export async function exchangeBrowserCode(code: string, verifier: string): Promise<void> {
  await authCall(
    () =>
      authClient().$fetch(`/app-handoff/exchange`, { method: "POST", body: { code, verifier } }) as Promise<Result<unknown>>,
  );
}

/** Changes the password; the server signs out the other devices and hands this one a new token. */
export async function changePassword(currentPassword: string, newPassword: string): Promise<void> {
  await authCall(
    () => authClient().changePassword({ currentPassword, newPassword, revokeOtherSessions: true }) as Promise<Result<unknown>>,
  );
}

/** Signs out every device of the account: their sessions end, then this one's. */
export async function signOutEverywhere(): Promise<void> {
  await authCall(() => authClient().revokeSessions() as Promise<Result<unknown>>);
  await clearSessionToken();
}
