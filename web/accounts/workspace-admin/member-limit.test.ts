// A server with a member limit, against the local test server: past the
// limit no account is made by any door (e-mail sign-up through the auth
// library, Google, an invitation), invitations go only to people who have
// an account; and the page an invitation link opens in a browser.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createServerWorkspace, signUpAccount, startNorvaneServer, type NorvaneServer, type TestAccount } from "@/sync/test-server";

let server: NorvaneServer;
let owner: TestAccount;

beforeAll(async () => {
  server = await startNorvaneServer({ memberLimit: 2 });
  owner = await signUpAccount(server, "olive@example.com", "Olive");
  await signUpAccount(server, "bo@example.com");
  await createServerWorkspace(server, owner, "lim");
});
afterAll(() => server.close());

describe("a server at its member limit", () => {
  it("makes no new account and invites only people who have one", async () => {
    const signUp = await server.call("POST", "/api/v1/auth/sign-up/email", { body: { name: "Cy", email: "cy@example.com", password: "correct horse battery" } });
    expect([signUp.status, signUp.json?.code]).toEqual([403, "MEMBER_LIMIT"]);
    expect(server.userByEmail("cy@example.com")).toBeNull();

    // Google, for an address without an account, comes back with the code.
    const google = await fetch(`${server.origin}/api/v1/app-auth/google?${new URLSearchParams({ challenge: "a".repeat(43), state: "s", return: "http://127.0.0.1:1/callback" })}`, { redirect: "manual" });
    expect(new URL(google.headers.get("location")!).searchParams.get("error")).toBe("MEMBER_LIMIT");

    const sent = await server.call("POST", "/api/v1/workspaces/lim/invites", { token: owner.token, body: { emails: ["bo@example.com", "cy@example.com"], role: "member" } });
    expect(sent.status).toBe(200);
    const byEmail = Object.fromEntries(sent.json.map((r: { email: string }) => [r.email, r]));
    expect(byEmail["bo@example.com"].link).toMatch(/\/invite\//);
    expect(byEmail["cy@example.com"].error).toEqual({ code: "MEMBER_LIMIT" });

    // The invitation page, in a browser: who invites whom, with the names escaped.
    await server.call("PATCH", "/api/v1/workspaces/lim", { token: owner.token, body: { name: "R&D <team>" } });
    const page = await fetch(byEmail["bo@example.com"].link);
    expect(page.status).toBe(200);
    expect(page.headers.get("content-type")).toMatch(/^text\/html/);
    const text = await page.text();
    expect(text).toContain("Olive invited you to join R&#38;D &#60;team&#62; as a member.");
    expect(text).toContain("This invitation is for bo@example.com");
    expect(text).not.toContain("<team>");
    const gone = await fetch(`${server.origin}/invite/not-a-token`);
    expect([gone.status, (await gone.text()).includes("This invite link is no longer valid.")]).toEqual([404, true]);
    expect((await fetch(`${server.origin}/invite/%E0%A4%A`)).status).toBe(404);
  });
});
