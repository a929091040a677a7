// The workspace, member and invitation requests against the local Norvane
// server: what each request changes, who may make it, and its refusals.
import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createServerWorkspace, signUpAccount, startNorvaneServer, type NorvaneServer, type TestAccount } from "@/sync/test-server";
import { stubLocalStorage } from "@/platform/local-storage-fixture";

const tokens = { value: null as string | null };
vi.mock("@/platform/use-session", () => ({
  getPlatform: () => ({
    tokenStore: {
      get: async () => tokens.value,
      set: async (t: string) => void (tokens.value = t),
      clear: async () => void (tokens.value = null),
    },
  }),
}));
const memory = stubLocalStorage();

const req = await import("@/accounts/workspace-admin/requests");
const { SERVER_URL_KEY, WorkspaceRequestError } = await import("@/accounts/server");
const { memberErrorText } = await import("@/accounts/workspace-admin/texts");

let server: NorvaneServer;
let owner: TestAccount;
let n = 0;
const as = (a: TestAccount | null) => void (tokens.value = a?.token ?? null);
const failure = (p: Promise<unknown>) =>
  p.then(
    () => {
      throw new Error("expected a refusal");
    },
    (e: unknown) => {
      if (!(e instanceof WorkspaceRequestError)) throw e;
      return { status: e.status, code: e.code, text: memberErrorText(e) };
    },
  );

beforeAll(async () => {
  server = await startNorvaneServer();
  memory.set(SERVER_URL_KEY, server.origin);
  owner = await signUpAccount(server, "owner@example.com", "Olive");
});
afterAll(() => server.close());

/** A fresh workspace of the owner with a member of the given role. */
async function workspaceWith(role: string) {
  const id = `ws-${++n}`;
  await createServerWorkspace(server, owner, id);
  const other = await signUpAccount(server, `m${n}@example.com`, `Member ${n}`);
  server.controls.setRole(id, other.id, role);
  return { id, other };
}

describe("workspace settings", () => {
  beforeEach(() => as(owner));

  it("renames and switches link previews for managers, which the list then shows; members are refused", async () => {
    const { id, other } = await workspaceWith("member");
    await req.renameServerWorkspace(id, "  Team notes ");
    await req.setLinkPreviews(id, true);
    const listed = (await server.call("GET", "/api/v1/workspaces", { token: owner.token })).json.find((w: { id: string }) => w.id === id);
    expect(listed).toMatchObject({ name: "Team notes", linkPreviews: true });
    as(other);
    expect(await failure(req.renameServerWorkspace(id, "Mine"))).toMatchObject({ status: 403, text: "You can't do that in this workspace." });
  });

  it("deletes only with the exact name, closing every member's socket standing", async () => {
    const { id, other } = await workspaceWith("admin");
    expect(await failure(req.deleteServerWorkspace(id, "wrong"))).toMatchObject({ code: "NAME_MISMATCH", text: "That isn't the workspace's name." });
    as(other);
    expect((await failure(req.deleteServerWorkspace(id, id))).status).toBe(403);
    as(owner);
    await req.deleteServerWorkspace(id, id);
    expect(server.workspaces.has(id)).toBe(false);
    expect((await server.call("GET", "/api/v1/workspaces", { token: other.token })).json.some((w: { id: string }) => w.id === id)).toBe(false);
  });

  it("transfers ownership: the member becomes owner, the owner an admin; a second try answers OWNER_CHANGED", async () => {
    const { id, other } = await workspaceWith("member");
    await req.transferOwnership(id, other.id);
    expect(server.workspaces.get(id)!.members.get(other.id)).toBe("owner");
    expect(server.workspaces.get(id)!.members.get(owner.id)).toBe("admin");
    expect(await failure(req.transferOwnership(id, other.id))).toMatchObject({ code: "OWNER_CHANGED" });
  });
});

describe("members", () => {
  beforeEach(() => as(owner));

  it("lists members with names and roles, changes a role and removes, refusing the owner and non-managers", async () => {
    const { id, other } = await workspaceWith("member");
    expect(await req.listMembers(id)).toEqual(
      expect.arrayContaining([
        { userId: owner.id, name: "Olive", email: "owner@example.com", role: "owner" },
        { userId: other.id, name: `Member ${n}`, email: `m${n}@example.com`, role: "member" },
      ]),
    );
    await req.changeRole(id, other.id, "viewer");
    expect(server.workspaces.get(id)!.members.get(other.id)).toBe("viewer");
    expect(await failure(req.changeRole(id, owner.id, "member"))).toMatchObject({ code: "CANNOT_CHANGE_OWNER" });
    as(other);
    expect((await failure(req.changeRole(id, other.id, "admin"))).status).toBe(403);
    expect(await failure(req.removeMember(id, owner.id))).toMatchObject({ status: 403 });
    as(owner);
    expect(await failure(req.removeMember(id, owner.id))).toMatchObject({ code: "OWNER_REQUIRED", text: "Transfer ownership first. The owner cannot leave." });
    await req.removeMember(id, other.id);
    expect(server.workspaces.get(id)!.members.has(other.id)).toBe(false);
    as(other);
    expect(await failure(req.listMembers(id))).toMatchObject({ status: 404, text: "That person or workspace is no longer there." });
  });

  it("lets a member leave", async () => {
    const { id, other } = await workspaceWith("viewer");
    as(other);
    await req.removeMember(id, other.id);
    expect(server.workspaces.get(id)!.members.has(other.id)).toBe(false);
  });
});

describe("invitations", () => {
  beforeEach(() => {
    as(owner);
    server.controls.set({ email: false });
  });

  it("invites, lists, renews (the old link dies) and revokes; a member's address answers ALREADY_MEMBER", async () => {
    const { id, other } = await workspaceWith("member");
    const results = await req.sendInvites(id, ["new1@example.com", `m${n}@example.com`], "viewer");
    expect(results[0]).toMatchObject({ email: "new1@example.com", emailed: false, link: expect.stringMatching(/\/invite\/[\w-]+$/) });
    expect(results[1]).toEqual({ email: `m${n}@example.com`, error: { code: "ALREADY_MEMBER" } });
    const [pending] = await req.listInvites(id);
    expect(pending).toMatchObject({ email: "new1@example.com", role: "viewer", inviterName: "Olive" });
    const days = (Date.parse(pending.expiresAt) - Date.now()) / 86400000;
    expect(days).toBeGreaterThan(6.99);
    expect(days).toBeLessThanOrEqual(7);
    const oldToken = "link" in results[0] ? results[0].link.split("/").pop()! : "";
    const renewed = await req.renewInvite(id, pending.id);
    expect((await failure(req.lookupInvite(oldToken))).status).toBe(404);
    expect(await req.lookupInvite(renewed.link.split("/").pop()!)).toEqual({
      email: "new1@example.com",
      hasAccount: false,
      inviterName: "Olive",
      workspaceName: id,
      role: "viewer",
    });
    await req.revokeInvite(id, pending.id);
    expect(await req.listInvites(id)).toEqual([]);
    as(other);
    expect((await failure(req.listInvites(id))).status).toBe(403);
  });

  it("refuses more than 20 at once and stops at 100 pending", async () => {
    const { id } = await workspaceWith("member");
    const many = (from: number, count: number) => Array.from({ length: count }, (_, i) => `p${from + i}@example.com`);
    expect((await failure(req.sendInvites(id, many(0, 21), "member"))).status).toBe(400);
    for (let i = 0; i < 5; i++) await req.sendInvites(id, many(i * 20, 20), "member");
    const over = await req.sendInvites(id, ["p100@example.com"], "member");
    expect(over).toEqual([{ email: "p100@example.com", error: { code: "INVITE_LIMIT" } }]);
  });

  it("mails the link when the server sends e-mail, within the hourly limit", async () => {
    const { id } = await workspaceWith("member");
    server.controls.set({ email: true, inviteMailsPerHour: 1 });
    try {
      const [first, second] = await req.sendInvites(id, ["mail1@example.com", "mail2@example.com"], "member");
      expect(first).toMatchObject({ emailed: true });
      expect(server.outbox.at(-1)).toMatchObject({ to: "mail1@example.com", kind: "invite" });
      expect(second).toEqual({ email: "mail2@example.com", error: { code: "RATE_LIMITED" } });
    } finally {
      server.controls.set({ email: false, inviteMailsPerHour: undefined });
    }
  });

  it("joins only with the invited address (in any capitals), then the workspace is the member's", async () => {
    const { id } = await workspaceWith("member");
    const stranger = await signUpAccount(server, `stranger${n}@example.com`);
    const joiner = await signUpAccount(server, `joiner${n}@example.com`, "Jo");
    const [made] = await req.sendInvites(id, [`Joiner${n}@Example.com`], "viewer");
    const token = "link" in made ? made.link.split("/").pop()! : "";
    expect((await req.lookupInvite(token)).hasAccount).toBe(true);
    as(stranger);
    expect(await failure(req.acceptInvite(token))).toMatchObject({ code: "EMAIL_MISMATCH" });
    as(joiner);
    expect(await req.acceptInvite(token)).toEqual({ workspaceId: id });
    expect(server.workspaces.get(id)!.members.get(joiner.id)).toBe("viewer");
    expect((await failure(req.lookupInvite(token))).status).toBe(404);
  });

  it("signs up through a link even with sign-up closed: the session arrives in set-auth-token and the account is a member", async () => {
    const { id } = await workspaceWith("member");
    server.controls.set({ signup: "closed" });
    try {
      const [made] = await req.sendInvites(id, ["fresh@example.com"], "member");
      const token = "link" in made ? made.link.split("/").pop()! : "";
      as(null);
      expect(await req.signUpThroughInvite(token, "Fresh", "correct horse battery")).toEqual({ workspaceId: id });
      expect(tokens.value).toBeTruthy();
      const session = await server.call("GET", "/api/v1/auth/get-session", { token: tokens.value! });
      expect(session.json.user.email).toBe("fresh@example.com");
      expect(server.workspaces.get(id)!.members.get(session.json.user.id)).toBe("member");
      expect((await failure(req.signUpThroughInvite(token, "Again", "correct horse battery"))).status).toBe(404);
      const [again] = await req.sendInvites(id, ["owner2@example.com"], "member").catch(() => [null]);
      expect(again).toBeNull(); // signed in as the new member, who may not invite
    } finally {
      server.controls.set({ signup: "open" });
    }
  });

  it("answers ACCOUNT_EXISTS to a sign-up for an address that has an account", async () => {
    const { id, other } = await workspaceWith("member");
    await req.removeMember(id, other.id);
    const [made] = await req.sendInvites(id, [`m${n}@example.com`], "member");
    const token = "link" in made ? made.link.split("/").pop()! : "";
    expect(await failure(req.signUpThroughInvite(token, "X", "correct horse battery"))).toMatchObject({ status: 409, code: "ACCOUNT_EXISTS" });
  });
});

describe("link previews", () => {
  let fixture: Server;
  let port = 0;
  const hits: string[] = [];
  beforeAll(async () => {
    fixture = createServer((r, res) => {
      hits.push(`${r.headers.host}${r.url}`);
      if (r.url === "/page")
        res.writeHead(200, { "content-type": "text/html" }).end(
          `<html><head><title>Plain title</title><meta property="og:title" content="A &amp; B"><meta name="description" content="About it">` +
            `<meta property="og:image" content="/pic.png"><link rel="icon" href="/icon.png"></head></html>`,
        );
      else if (r.url === "/pic.png") res.writeHead(200, { "content-type": "image/png" }).end(Buffer.from([137, 80, 78, 71]));
      else if (r.url === "/to-loopback") res.writeHead(302, { location: `http://127.0.0.1:${port}/page` }).end();
      else if (r.url === "/to-private-name") res.writeHead(301, { location: "http://intranet.test/page" }).end();
      else res.writeHead(404).end();
    });
    await new Promise<void>((ok) => fixture.listen(0, "127.0.0.1", ok));
    port = (fixture.address() as { port: number }).port;
    const connect = { host: "127.0.0.1", port };
    server.members.hosts.set("news.example", { address: "203.0.113.7", connect });
    server.members.hosts.set("intranet.test", { address: "10.1.2.3", connect });
    server.members.hosts.set("metadata.test", { address: "169.254.169.254", connect });
  });
  afterAll(() => new Promise<void>((ok) => fixture.close(() => ok())));

  it("reads a page's title, description, image and icon; the image comes back by its token", async () => {
    as(owner);
    const { id } = await workspaceWith("viewer");
    expect((await failure(req.fetchLinkPreview(id, "http://news.example/page"))).code).toBe("LINK_PREVIEWS_OFF");
    await req.setLinkPreviews(id, true);
    const reply = await req.fetchLinkPreview(id, "http://news.example/page");
    expect(reply).toMatchObject({ title: "A & B", description: "About it", image: { token: expect.any(String) }, icon: { token: expect.any(String) } });
    const image = await req.fetchPreviewImage(id, reply.image!.token);
    expect(image.type).toBe("image/png");
    expect(image.size).toBe(4);
    expect((await failure(req.fetchPreviewImage(id, reply.icon!.token))).status).toBe(422);
  });

  it.each([
    ["a loopback address", "http://127.0.0.1:1/page"],
    ["localhost", "http://localhost:1/page"],
    ["a name that resolves to a private address", "http://intranet.test/page"],
    ["the metadata address", "http://metadata.test/latest"],
    ["an IPv6 loopback", "http://[::1]:1/"],
    ["a mapped IPv4 loopback", "http://[::ffff:127.0.0.1]:1/"],
    ["a redirect to loopback", "http://news.example/to-loopback"],
    ["a redirect to a private name", "http://news.example/to-private-name"],
  ])("refuses %s, and never connects to it", async (_what, url) => {
    as(owner);
    const { id, other } = await workspaceWith("viewer");
    await req.setLinkPreviews(id, true);
    const before = hits.filter((h) => !h.startsWith("news.example")).length;
    expect(await failure(req.fetchLinkPreview(id, url))).toMatchObject({ status: 403, code: "PRIVATE_ADDRESS" });
    expect(hits.filter((h) => !h.startsWith("news.example")).length).toBe(before);
    as(other);
    expect((await failure(req.fetchLinkPreview(id, "http://news.example/page"))).code).toBe("FORBIDDEN");
  });
});
