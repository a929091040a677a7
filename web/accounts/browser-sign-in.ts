// Sign-in with Google through the system browser: a one-time verifier and
// state, the loopback listener's return address, the server's exchange.
import { AuthRequestError, exchangeBrowserCode } from "@/accounts/auth-client";
import { CANT_REACH, TOO_MANY } from "@/accounts/auth-errors";
import { makePkce } from "@/accounts/pkce";
import { readLocal, serverOrigin, writeLocal } from "@/accounts/server";
import { getPlatform } from "@/platform/use-session";
import type { BrowserSignIn } from "@/platform/types";

export const PENDING_KEY = "norvane:app-google-pending";
export const PENDING_TTL_MS = 600000;
export const GENERIC = "Google sign-in didn't work. Try again.";

export type SignInPurpose = "sign-in" | "reauth";

export interface PendingSignIn {
  verifier: string;
  state: string;
  server: string;
  purpose: SignInPurpose;
  userId?: string;
  returnTo: string;
  expiresAt: number;
}

export type BrowserSignInResult =
  | { ok: true; purpose: SignInPurpose; userId?: string; returnTo: string }
  | { ok: false; message?: string };

const PROVIDER_ERRORS: Record<string, string | null> = {
  access_denied: null,
  account_not_linked: "An account with this email already exists. Sign in with your password, then connect Google in Settings.",
  account_already_linked_to_different_user: "That Google account is connected to another Norvane account.",
  SIGNUP_CLOSED: "Sign-up is closed on this server",
  MEMBER_LIMIT: "This server has reached its member limit. Ask the server admin.",
  ADMIN_SETUP_FIRST: "Create the admin account with an email and password first.",
  GOOGLE_ALREADY_CONNECTED: "A Google account is already connected to this account.",
};

/** The text for a provider's `error` value; null shows nothing. */
export function providerErrorText(error: string): string | null {
  return error in PROVIDER_ERRORS ? PROVIDER_ERRORS[error] : GENERIC;
}

/** The stored pending record, or null when none is stored or it is malformed. */
export function readPending(): PendingSignIn | null {
  let raw: unknown;
  try {
    raw = JSON.parse(readLocal(PENDING_KEY) ?? "");
  } catch {
    return null;
  }
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  const texts = ["verifier", "state", "server", "returnTo"].every((k) => typeof r[k] === "string");
  if (!texts || typeof r.expiresAt !== "number") return null;
  if (r.purpose === "sign-in") return r as unknown as PendingSignIn;
  if (r.purpose === "reauth" && typeof r.userId === "string") return r as unknown as PendingSignIn;
  return null;
}

function forgetPending(state: string): void {
  if (readPending()?.state === state) writeLocal(PENDING_KEY, "");
}

async function exchange(code: string | undefined, error: string | undefined, pending: PendingSignIn): Promise<BrowserSignInResult> {
  if (error !== undefined) {
    const message = providerErrorText(error);
    return message ? { ok: false, message } : { ok: false };
  }
  if (!code) return { ok: false, message: GENERIC };
  try {
    await exchangeBrowserCode(code, pending.verifier);
  } catch (e) {
    if (e instanceof AuthRequestError) {
      if (e.status === 0) return { ok: false, message: CANT_REACH };
      if (e.code === "INVALID_CODE") return { ok: false, message: "That sign-in expired. Try again." };
      if (e.status === 429) return { ok: false, message: TOO_MANY };
    }
    return { ok: false, message: GENERIC };
  }
  return { ok: true, purpose: pending.purpose, userId: pending.userId, returnTo: pending.returnTo };
}

let running: BrowserSignIn | null = null;

export function cancelBrowserSignIn(): void {
  running?.cancel();
  running = null;
}

export async function startBrowserSignIn(
  purpose: SignInPurpose,
  returnTo: string,
  userId?: string,
  hint?: string,
  now: () => number = Date.now,
): Promise<BrowserSignInResult> {
  const platform = getPlatform();
  const server = serverOrigin();
  if (!platform?.signInInBrowser || !server) return { ok: false, message: GENERIC };
  cancelBrowserSignIn();
  const { verifier, state, challenge } = await makePkce();
  const pending: PendingSignIn = { verifier, state, server, purpose, returnTo, expiresAt: now() + PENDING_TTL_MS };
  if (purpose === "reauth") pending.userId = userId;
  writeLocal(PENDING_KEY, JSON.stringify(pending));
  let flow: BrowserSignIn;
  try {
    flow = platform.signInInBrowser((returnUrl) => {
      const q = new URLSearchParams({ challenge, state, return: returnUrl });
      if (purpose === "reauth" && hint) q.set("hint", hint);
      return `${server}/api/v1/app-auth/google?${q}`;
    });
  } catch {
    forgetPending(state);
    return { ok: false, message: GENERIC };
  }
  running = flow;
  try {
    let query: Record<string, string> | null;
    try {
      query = await flow.result;
    } catch {
      return { ok: false, message: GENERIC };
    }
    if (!query || query.state !== state) return { ok: false };
    return await exchange(query.code, query.error, pending);
  } finally {
    if (running === flow) running = null;
    forgetPending(state);
  }
}

/** Completes a pending sign-in from a callback address that reached the page itself. */
export async function completeFromAddress(params: URLSearchParams, now: () => number = Date.now): Promise<BrowserSignInResult | null> {
  const pending = readPending();
  const state = params.get("state");
  if (!pending || !state || pending.state !== state) return null;
  if (pending.expiresAt <= now() || pending.server !== serverOrigin()) return null;
  writeLocal(PENDING_KEY, "");
  return exchange(params.get("code") ?? undefined, params.get("error") ?? undefined, pending);
}
