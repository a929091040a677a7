import { describe, expect, it } from "vitest";
import { AuthRequestError } from "@/accounts/auth-client";
import { authErrorText } from "@/accounts/auth-errors";
import { challengeFor } from "@/accounts/pkce";
import { PENDING_KEY, providerErrorText, readPending } from "@/accounts/browser-sign-in";

describe("browser sign-in pieces", () => {
  it("makes the S256 challenge of RFC 7636's example verifier", async () => {
    expect(await challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  });

  const good = { verifier: "v", state: "s", server: "https://a", purpose: "sign-in", returnTo: "/", expiresAt: 1 };
  it.each([
    ["a complete sign-in record", good, true],
    ["a reauth record with its user", { ...good, purpose: "reauth", userId: "u" }, true],
    ["a reauth record without a user", { ...good, purpose: "reauth" }, false],
    ["another purpose", { ...good, purpose: "link" }, false],
    ["an expiry as text", { ...good, expiresAt: "1" }, false],
    ["a missing verifier", { ...good, verifier: undefined }, false],
  ])("reads the pending record: %s", (_what, record, valid) => {
    const memory = new Map([[PENDING_KEY, JSON.stringify(record)]]);
    globalThis.localStorage = { getItem: (k: string) => memory.get(k) ?? null, setItem: () => {} } as unknown as Storage;
    try {
      expect(readPending() !== null).toBe(valid);
    } finally {
      delete (globalThis as { localStorage?: Storage }).localStorage;
    }
  });

  it("shows nothing for access_denied and the generic text for unknown provider errors", () => {
    expect(providerErrorText("access_denied")).toBeNull();
    expect(providerErrorText("SIGNUP_CLOSED")).toBe("Sign-up is closed on this server");
    expect(providerErrorText("weird")).toBe("Google sign-in didn't work. Try again.");
  });
});

describe("auth error texts", () => {
  const e = (status: number, code?: string, message = "server says no") => new AuthRequestError(message, status, code);
  it.each([
    ["unreachable", e(0), "sign-in", "Can't reach the server. Check your connection and try again."],
    ["throttled", e(429), "sign-up", "Too many tries. Wait a minute."],
    ["server fault", e(502), "sign-in", "The server had a problem. Try again in a moment."],
    ["unverified, before context", e(403, "EMAIL_NOT_VERIFIED"), "sign-in", "Check your inbox to verify your email, then sign in."],
    ["wrong password", e(401, "INVALID_EMAIL_OR_PASSWORD"), "sign-in", "Email or password is wrong"],
    ["closed by status", e(403), "sign-up", "Sign-up is closed on this server"],
    ["existing account by status", e(422, "WHATEVER"), "sign-up", "An account with this email already exists"],
    ["short password", e(400, "PASSWORD_TOO_SHORT"), "sign-up", "Use at least 10 characters for the password"],
    ["unknown sign-up code", e(400, "ODD"), "sign-up", "server says no"],
    ["spent reset link", e(400, "INVALID_TOKEN"), "reset-password", "This link has expired or was already used"],
    ["short new password", e(400, "PASSWORD_TOO_SHORT"), "change-password", "Use at least 10 characters for the new password"],
  ] as const)("%s", (_what, err, context, text) => {
    expect(authErrorText(err, context)).toBe(text);
  });

  it("answers anything that is not an auth error with the generic text", () => {
    expect(authErrorText(new Error("boom"), "sign-in")).toBe("Something went wrong. Try again.");
  });
});
