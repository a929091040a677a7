import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AuthRequestError } from "@/accounts/auth-client";
import { AccountDeletionError, deletionFailure, normaliseMethods } from "@/accounts/account-api";
import { REMOVE_FAILED, runSignOut, SIGNED_OUT_HERE, type SignOutMode, type SignOutSteps } from "@/accounts/sign-out";
import { waitingText } from "@/accounts/sign-out-dialog";
import { accountInitial } from "@/accounts/account-menu";
import { signUpAccount, startNorvaneServer, type NorvaneServer, type TestAccount } from "@/sync/test-server";

const deletion = (status: number, code?: string, message = "Server says no", workspaces: { id: string; name: string }[] = []) =>
  new AccountDeletionError(message, status, code, workspaces);

describe("account deletion failure texts", () => {
  it.each<[string, unknown, string]>([
    ["not a deletion error", new Error("x"), "Something went wrong. Try again."],
    ["no connection", deletion(0), "Can't reach the server. Check your connection and try again."],
    ["wrong password", deletion(403, "INVALID_PASSWORD"), "The password is not correct."],
    ["rate limited by code", deletion(400, "RATE_LIMITED"), "Too many tries. Wait a minute and try again."],
    ["rate limited by status", deletion(429), "Too many tries. Wait a minute and try again."],
    ["the only account", deletion(409, "LAST_ACCOUNT"), "This is the server's only account. To delete it, delete the server's data."],
    ["typed address differs", deletion(400, "EMAIL_MISMATCH"), "That email doesn't match your account."],
    ["server trouble", deletion(502), "The server had a problem. Try again in a moment."],
    ["anything else", deletion(400, "ODD"), "Server says no"],
  ])("%s", (_name, err, text) => {
    expect(deletionFailure(err)).toEqual({ kind: "text", text });
  });

  it("offers Google again and lists the workspaces to hand over", () => {
    expect(deletionFailure(deletion(403, "REAUTH_REQUIRED"))).toEqual({ kind: "reauth", text: "For your safety, sign in with Google again" });
    expect(deletionFailure(deletion(409, "TRANSFER_FIRST", "m", [{ id: "w1", name: "Team" }]))).toEqual({
      kind: "transfer",
      text: "Transfer ownership of these workspaces first:",
      workspaces: [{ id: "w1", name: "Team" }],
    });
  });

  it("reads sign-in methods, counting a password unless the server says false", () => {
    expect(normaliseMethods({})).toEqual({ password: true, google: null });
    expect(normaliseMethods({ password: false, google: { email: "a@b.c" } })).toEqual({ password: false, google: { email: "a@b.c" } });
    expect(normaliseMethods({ google: {} })).toEqual({ password: true, google: { email: null } });
  });
});

describe("signing out", () => {
  function steps(fail: Partial<Record<"request" | "remove", boolean>> = {}) {
    const done: string[] = [];
    const s: SignOutSteps = {
      flush: async () => void done.push("flush"),
      request: async (mode) => {
        done.push(`request:${mode}`);
        if (fail.request) throw new AuthRequestError("down", 0);
      },
      clearToken: async () => void done.push("clear"),
      accountWorkspaces: async () => (done.push("list"), ["w1", "w2"]),
      lock: async (ids) => void done.push(`lock:${ids.join(",")}`),
      keep: async () => void done.push("keep"),
      remove: async (ids) => {
        done.push(`remove:${ids.join(",")}`);
        if (fail.remove) throw new Error("disk");
      },
      finish: () => void done.push("finish"),
    };
    return { s, done };
  }

  it.each<[SignOutMode, boolean, string[]]>([
    ["signOut", false, ["flush", "request:signOut", "list", "lock:w1,w2", "remove:w1,w2", "finish"]],
    ["signOutEverywhere", true, ["flush", "request:signOutEverywhere", "list", "lock:w1,w2", "keep", "finish"]],
    ["afterDeletion", false, ["clear", "list", "lock:w1,w2", "remove:w1,w2", "finish"]],
  ])("%s (keep: %s) runs its steps in order", async (mode, keep, expected) => {
    const { s, done } = steps();
    expect(await runSignOut(s, mode, keep)).toEqual({ ok: true });
    expect(done).toEqual(expected);
  });

  it("a failed plain sign-out says the notes are still here, and trying again finishes without a request", async () => {
    const { s, done } = steps({ request: true });
    expect(await runSignOut(s, "signOut", false)).toEqual({ ok: false, text: SIGNED_OUT_HERE, localOnly: true });
    expect(done).toEqual(["flush", "request:signOut"]);
    done.length = 0;
    expect(await runSignOut(s, "signOut", false, { localOnly: true })).toEqual({ ok: true });
    expect(done).toEqual(["clear", "list", "lock:w1,w2", "remove:w1,w2", "finish"]);
  });

  it("a failed sign-out everywhere stops before touching the notes and keeps asking the server", async () => {
    const { s, done } = steps({ request: true });
    expect(await runSignOut(s, "signOutEverywhere", false)).toEqual({
      ok: false,
      text: "Can't reach the server. Check your connection and try again.",
      localOnly: false,
    });
    expect(done).toEqual(["flush", "request:signOutEverywhere"]);
  });

  it("a lock that never finishes does not hold the sign-out", async () => {
    const { s, done } = steps();
    s.lock = () => new Promise(() => {});
    expect(await runSignOut(s, "afterDeletion", true, { lockWaitMs: 20 })).toEqual({ ok: true });
    expect(done).toEqual(["clear", "list", "keep", "finish"]);
  });

  it("a failed removal says so and stays open", async () => {
    const { s, done } = steps({ remove: true });
    expect(await runSignOut(s, "signOut", false)).toEqual({ ok: false, text: REMOVE_FAILED, localOnly: true });
    expect(done).not.toContain("finish");
  });

  it("counts waiting pages in each mode, and picks the menu's letter", () => {
    expect([waitingText(1, false), waitingText(3, false), waitingText(1, true), waitingText(2, true)]).toEqual([
      "1 page hasn't reached the server yet.",
      "3 pages haven't reached the server yet.",
      "1 page of edits never reached the server. It stays only on this device if you keep the notes.",
      "2 pages of edits never reached the server. They stay only on this device if you keep the notes.",
    ]);
    expect([accountInitial("ada", "x@y.z"), accountInitial(" ", "bob@y.z"), accountInitial("", "")]).toEqual(["A", "B", "?"]);
  });
});

describe("the test server's account requests", () => {
  let server: NorvaneServer;
  let ada: TestAccount;
  let bob: TestAccount;
  beforeAll(async () => {
    server = await startNorvaneServer();
    ada = await signUpAccount(server, "ada@example.com");
    bob = await signUpAccount(server, "bob@example.com");
  });
  afterAll(() => server.close());

  it("lists the methods and disconnects Google while a password remains", async () => {
    expect((await server.call("GET", "/api/v1/account/methods", { token: ada.token })).json).toEqual({ password: true, google: null });
    server.account.linkGoogle(ada.id, "ada@gmail.example");
    expect((await server.call("GET", "/api/v1/account/methods", { token: ada.token })).json.google).toEqual({ email: "ada@gmail.example" });
    expect((await server.call("DELETE", "/api/v1/account/google", { token: ada.token })).status).toBe(200);
    expect((await server.call("GET", "/api/v1/account/methods", { token: ada.token })).json.google).toBeNull();
  });

  it("deletes nothing while the account owns shared workspaces, then deletes it and its own workspaces", async () => {
    const ws = (id: string, token: string) => server.call("POST", "/api/v1/workspaces", { body: { id, name: id }, token });
    await ws("shared", bob.token);
    await ws("solo", bob.token);
    await ws("adas", ada.token);
    server.controls.setRole("shared", ada.id, "member");
    server.controls.setRole("adas", bob.id, "viewer");

    const del = (body: unknown) => server.call("DELETE", "/api/v1/account", { body, token: bob.token });
    expect((await del({ password: "wrong horse battery" })).json.error.code).toBe("INVALID_PASSWORD");
    const refused = await del({ password: "correct horse battery" });
    expect(refused.status).toBe(409);
    expect(refused.json.error).toMatchObject({ code: "TRANSFER_FIRST", workspaces: [{ id: "shared", name: "shared" }] });
    expect(server.userByEmail("bob@example.com")).not.toBeNull();

    server.controls.setRole("shared", ada.id, null);
    const ok = await del({ password: "correct horse battery" });
    expect(ok.json).toEqual({ deleted: true });
    expect(server.userByEmail("bob@example.com")).toBeNull();
    expect([...server.workspaces.keys()].sort()).toEqual(["adas"]);
    expect(server.workspaces.get("adas")!.members.has(bob.id)).toBe(false);
    expect((await server.call("GET", "/api/v1/account/methods", { token: bob.token })).status).toBe(401);

    const last = await server.call("DELETE", "/api/v1/account", { body: { password: "correct horse battery" }, token: ada.token });
    expect(last.json.error.code).toBe("LAST_ACCOUNT");
  });
});
