// Workspace, member and invitation routes of the local test server, and link
// previews fetched on a workspace's behalf.
//
//   PATCH / DELETE :ws            rename, link previews on or off, delete ("NAME_MISMATCH")
//   POST :ws/transfer             hand the workspace to another member
//   GET :ws/members, PATCH / DELETE :ws/members/:user
//   GET / POST :ws/invites, POST :ws/invites/:id/renew, DELETE :ws/invites/:id
//   GET /api/v1/invites/:token, POST …/accept, …/decline, …/sign-up
//   GET /invite/:token            the page an invitation link opens in a browser
//   POST :ws/link-preview, POST :ws/link-preview/image
//
// Every role change and removal goes through `setRole`, which closes the
// member's open sockets with 4001.
import { randomBytes } from "node:crypto";
import { safeFetch } from "./safe-fetch.mjs";

export const INVITE_TTL_MS = 7 * 24 * 3600 * 1000;
export const MAX_PENDING_INVITES = 100;
export const MAX_INVITES_PER_REQUEST = 20;
const ROLES = new Set(["member", "admin", "viewer"]);
const EMAIL = /^[^@\s,;]+@[^@\s,;]+\.[^@\s,;]+$/;

const WORKSPACE_PATH = /^\/api\/v1\/workspaces\/([^/]+)(\/.*)?$/;

/** Whether a workspace path is one of these routes (others, like docs and files, are not). */
function ownsWorkspacePath(path, method) {
  const m = WORKSPACE_PATH.exec(path);
  if (!m) return false;
  const rest = m[2] ?? "";
  if (rest === "") return method === "PATCH" || method === "DELETE";
  return (
    rest === "/transfer" ||
    rest === "/members" ||
    rest === "/invites" ||
    rest === "/link-preview" ||
    rest === "/link-preview/image" ||
    /^\/members\/[^/]+$/.test(rest) ||
    /^\/invites\/[^/]+(\/renew)?$/.test(rest)
  );
}

const randomToken = () => randomBytes(24).toString("base64url");
const lower = (s) => String(s ?? "").trim().toLowerCase();

/**
 * @param {{
 *   json(res: any, status: number, body: unknown, headers?: Record<string, string>): void,
 *   error(res: any, status: number, code: string, message: string, headers?: Record<string, string>): void,
 *   readJson(req: any): Promise<any>,
 *   workspaces: Map<string, any>,
 *   users(): { id: string, email: string, name: string, image?: string | null }[],
 *   sessionUser(headers: any): Promise<any>,
 *   setRole(workspaceId: string, userId: string, role: string | null): void,
 *   authHandler(request: Request): Promise<Response>,
 *   allowSignup: Set<string>,
 *   controls: Record<string, any>,
 *   outbox: { to: string, kind: string, url: string, token: string }[],
 *   origin(): string,
 * }} deps
 */
export function memberRoutes(deps) {
  const { json, error, readJson, workspaces, controls } = deps;
  /** id -> {id, token, workspaceId, email, role, expiresAt, inviterId} */
  const invites = new Map();
  /** Times of invite mails sent, for the hourly limit. */
  const mailTimes = [];
  /** Link preview image tokens -> {url, workspaceId, kind} */
  const previewImages = new Map();
  /** Host table for link previews: name -> {address, connect?: {host, port}} (tests only). */
  const hosts = new Map();

  const userById = (id) => deps.users().find((u) => u.id === id) ?? null;
  const userByEmail = (email) => deps.users().find((u) => lower(u.email) === lower(email)) ?? null;
  const inviteByToken = (token) => [...invites.values()].find((i) => i.token === token) ?? null;
  const linkFor = (token) => `${deps.origin()}/invite/${token}`;
  const live = (invite) => invite && invite.expiresAt > Date.now() && workspaces.has(invite.workspaceId);
  const manages = (role) => role === "owner" || role === "admin";

  const mailAllowed = () => {
    const hour = Date.now() - 3600000;
    while (mailTimes.length && mailTimes[0] < hour) mailTimes.shift();
    return controls.inviteMailsPerHour === undefined || mailTimes.length < controls.inviteMailsPerHour;
  };
  /** Sends the invite mail when the server sends e-mail; returns whether it did. */
  const mail = (invite) => {
    if (!controls.email) return false;
    mailTimes.push(Date.now());
    deps.outbox.push({ to: invite.email, kind: "invite", url: linkFor(invite.token), token: invite.token });
    return true;
  };

  const memberList = (ws) =>
    [...ws.members.entries()].map(([userId, role]) => {
      const u = userById(userId);
      return { userId, name: u?.name ?? "", email: u?.email ?? "", ...(u?.image ? { image: u.image } : {}), role };
    });

  const join = (invite, userId) => {
    const ws = workspaces.get(invite.workspaceId);
    if (!ws.members.has(userId)) deps.setRole(ws.id, userId, invite.role);
    invites.delete(invite.id);
    return ws.id;
  };

  // ---- routes without a session ------------------------------------------

  /** The page a link opens in a browser: who invites whom to what, and how to accept in the app. */
  function invitePage(res, token) {
    const invite = inviteByToken(token);
    const page = (status, title, body) =>
      res
        .writeHead(status, {
          "content-type": "text/html; charset=utf-8",
          "content-security-policy": "default-src 'none'; style-src 'unsafe-inline'",
          "x-content-type-options": "nosniff",
          "referrer-policy": "no-referrer",
        })
        .end(`<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${html(title)}</title></head><body>${body}</body></html>`);
    if (!live(invite)) return page(404, "Invitation", `<h1>Invitation</h1><p>This invite link is no longer valid.</p>`);
    const ws = workspaces.get(invite.workspaceId);
    const inviter = userById(invite.inviterId)?.name || "Someone";
    const article = /^[aeiou]/i.test(invite.role) ? "an" : "a";
    page(
      200,
      `Join ${ws.name}`,
      `<h1>Join ${html(ws.name)}</h1>` +
        `<p>${html(inviter)} invited you to join ${html(ws.name)} as ${article} ${html(invite.role)}.</p>` +
        `<p>This invitation is for ${html(invite.email)} and works until ${html(new Date(invite.expiresAt).toUTCString())}.</p>` +
        `<p>Open the Norvane app, connect to ${html(deps.origin())} and open this invitation there.</p>`,
    );
  }

  async function publicRoute(req, res, path) {
    const page = /^\/invite\/([^/]+)$/.exec(path);
    if (page && req.method === "GET") {
      let token = "";
      try {
        token = decodeURIComponent(page[1]);
      } catch {
        // A malformed address names no invitation.
      }
      return invitePage(res, token), true;
    }
    const m = /^\/api\/v1\/invites\/([^/]+)(?:\/(accept|decline|sign-up))?$/.exec(path);
    if (!m) return false;
    const token = decodeURIComponent(m[1]);
    const action = m[2];
    const invite = inviteByToken(token);
    if (!action && req.method === "GET") {
      if (!live(invite)) return error(res, 404, "NOT_FOUND", "This invite link is no longer valid"), true;
      const ws = workspaces.get(invite.workspaceId);
      json(res, 200, {
        email: invite.email,
        hasAccount: userByEmail(invite.email) !== null,
        inviterName: userById(invite.inviterId)?.name ?? "Someone",
        workspaceName: ws.name,
        role: invite.role,
      });
      return true;
    }
    if (action === "sign-up" && req.method === "POST") {
      await signUp(req, res, invite);
      return true;
    }
    if (!action || req.method !== "POST") return false;
    const user = await deps.sessionUser(req.headers);
    if (!user) return error(res, 401, "UNAUTHORIZED", "Sign in again"), true;
    if (!live(invite)) return error(res, 404, "NOT_FOUND", "This invite link is no longer valid"), true;
    if (lower(user.email) !== lower(invite.email))
      return error(res, 403, "EMAIL_MISMATCH", "This invite is for a different email address"), true;
    if (action === "decline") {
      invites.delete(invite.id);
      json(res, 200, {});
    } else json(res, 200, { workspaceId: join(invite, user.id) });
    return true;
  }

  async function signUp(req, res, invite) {
    const body = await readJson(req);
    if (!live(invite)) return error(res, 404, "NOT_FOUND", "This invite link is no longer valid");
    if (userByEmail(invite.email)) return error(res, 409, "ACCOUNT_EXISTS", "An account with this email already exists");
    if (controls.memberLimit !== undefined && deps.users().length >= controls.memberLimit)
      return error(res, 403, "MEMBER_LIMIT", "This server has reached its member limit");
    const name = typeof body?.name === "string" ? body.name.trim() : "";
    const password = typeof body?.password === "string" ? body.password : "";
    // The invitation opens sign-up for its own address even when sign-up is closed.
    deps.allowSignup.add(lower(invite.email));
    let reply;
    try {
      reply = await deps.authHandler(
        new Request(`${deps.origin()}/api/v1/auth/sign-up/email`, {
          method: "POST",
          headers: { "content-type": "application/json", origin: "norvane://localhost" },
          body: JSON.stringify({ email: invite.email, name: name || invite.email.split("@")[0], password }),
        }),
      );
    } finally {
      deps.allowSignup.delete(lower(invite.email));
    }
    if (!reply.ok) {
      const failed = await reply.json().catch(() => ({}));
      return error(res, reply.status, failed?.code ?? "SIGN_UP_FAILED", failed?.message ?? "Couldn't create the account");
    }
    const token = reply.headers.get("set-auth-token");
    const created = userByEmail(invite.email);
    if (!token || !created) return json(res, 200, { workspaceId: invite.workspaceId, verificationRequired: true });
    const workspaceId = join(invite, created.id);
    json(res, 200, { workspaceId }, { "set-auth-token": token });
  }

  // ---- routes of a workspace ---------------------------------------------

  async function workspaceRoute(req, res, path, user) {
    const m = WORKSPACE_PATH.exec(path);
    const ws = workspaces.get(decodeURIComponent(m[1]));
    const rest = m[2] ?? "";
    const role = ws?.members.get(user.id) ?? null;
    if (!ws || !role) return error(res, 404, "NOT_FOUND", "That person or workspace is no longer there"), true;
    const forbid = () => (error(res, 403, "FORBIDDEN", "You can't do that in this workspace"), true);
    const done = () => (json(res, 200, {}), true);

    if (rest === "" && req.method === "PATCH") {
      if (!manages(role)) return forbid();
      const body = (await readJson(req)) ?? {};
      if (body.name !== undefined) {
        const name = typeof body.name === "string" ? body.name.trim() : "";
        if (!name) return error(res, 400, "BAD_REQUEST", "A workspace needs a name"), true;
        ws.name = name;
      }
      if (typeof body.linkPreviews === "boolean") ws.linkPreviews = body.linkPreviews;
      return done();
    }
    if (rest === "" && req.method === "DELETE") {
      if (role !== "owner") return forbid();
      const body = (await readJson(req)) ?? {};
      if (typeof body.confirmName !== "string" || body.confirmName.trim() !== ws.name)
        return error(res, 400, "NAME_MISMATCH", "That isn't the workspace's name"), true;
      for (const userId of [...ws.members.keys()]) deps.setRole(ws.id, userId, null);
      workspaces.delete(ws.id);
      for (const i of [...invites.values()]) if (i.workspaceId === ws.id) invites.delete(i.id);
      return done();
    }
    if (rest === "/transfer" && req.method === "POST") {
      if (role !== "owner") return error(res, 409, "OWNER_CHANGED", "Ownership changed while you were doing this"), true;
      const body = (await readJson(req)) ?? {};
      const target = typeof body.userId === "string" ? body.userId : "";
      if (!ws.members.has(target) || target === user.id) return error(res, 404, "NOT_FOUND", "That person is no longer here"), true;
      deps.setRole(ws.id, target, "owner");
      deps.setRole(ws.id, user.id, "admin");
      return done();
    }
    if (rest === "/members" && req.method === "GET") return json(res, 200, memberList(ws)), true;
    const member = /^\/members\/([^/]+)$/.exec(rest);
    if (member) {
      const target = decodeURIComponent(member[1]);
      const targetRole = ws.members.get(target);
      if (req.method === "DELETE") {
        if (target === user.id) {
          if (role === "owner") return error(res, 400, "OWNER_REQUIRED", "Transfer ownership first"), true;
          deps.setRole(ws.id, user.id, null);
          return done();
        }
        if (!manages(role)) return forbid();
        if (!targetRole) return error(res, 404, "NOT_FOUND", "That person is no longer here"), true;
        if (targetRole === "owner") return error(res, 400, "CANNOT_CHANGE_OWNER", "The owner can't be removed"), true;
        deps.setRole(ws.id, target, null);
        return done();
      }
      if (req.method === "PATCH") {
        if (!manages(role)) return forbid();
        const body = (await readJson(req)) ?? {};
        if (!targetRole) return error(res, 404, "NOT_FOUND", "That person is no longer here"), true;
        if (targetRole === "owner") return error(res, 400, "CANNOT_CHANGE_OWNER", "The owner's role can't be changed"), true;
        if (!ROLES.has(body.role)) return error(res, 400, "BAD_REQUEST", "Unknown role"), true;
        deps.setRole(ws.id, target, body.role);
        return done();
      }
      return false;
    }
    if (rest === "/invites" && req.method === "GET") {
      if (!manages(role)) return forbid();
      const list = [...invites.values()]
        .filter((i) => i.workspaceId === ws.id)
        .map((i) => ({
          id: i.id,
          email: i.email,
          role: i.role,
          expiresAt: new Date(i.expiresAt).toISOString(),
          inviterName: userById(i.inviterId)?.name ?? "",
        }));
      return json(res, 200, list), true;
    }
    if (rest === "/invites" && req.method === "POST") {
      if (!manages(role)) return forbid();
      const body = (await readJson(req)) ?? {};
      const emails = Array.isArray(body.emails) ? body.emails.map(lower) : [];
      if (!ROLES.has(body.role)) return error(res, 400, "BAD_REQUEST", "Unknown role"), true;
      if (!emails.length) return error(res, 400, "BAD_REQUEST", "Enter at least one email address"), true;
      if (emails.length > MAX_INVITES_PER_REQUEST)
        return error(res, 400, "TOO_MANY", `Invite at most ${MAX_INVITES_PER_REQUEST} people at a time`), true;
      const results = [];
      for (const email of new Set(emails)) {
        if (!EMAIL.test(email)) {
          results.push({ email, error: { code: "INVALID_EMAIL" } });
          continue;
        }
        const existing = userByEmail(email);
        if (existing && ws.members.has(existing.id)) {
          results.push({ email, error: { code: "ALREADY_MEMBER" } });
          continue;
        }
        // A newer invite for the same address replaces the older one.
        for (const i of [...invites.values()]) if (i.workspaceId === ws.id && i.email === email) invites.delete(i.id);
        const pending = [...invites.values()].filter((i) => i.workspaceId === ws.id).length;
        if (pending >= MAX_PENDING_INVITES) {
          results.push({ email, error: { code: "INVITE_LIMIT" } });
          continue;
        }
        if (!existing && controls.memberLimit !== undefined && deps.users().length >= controls.memberLimit) {
          results.push({ email, error: { code: "MEMBER_LIMIT" } });
          continue;
        }
        if (controls.email && !mailAllowed()) {
          results.push({ email, error: { code: "RATE_LIMITED" } });
          continue;
        }
        const invite = { id: randomToken().slice(0, 16), token: randomToken(), workspaceId: ws.id, email, role: body.role, expiresAt: Date.now() + INVITE_TTL_MS, inviterId: user.id };
        invites.set(invite.id, invite);
        results.push({ email, link: linkFor(invite.token), emailed: mail(invite) });
      }
      return json(res, 200, results), true;
    }
    const invite = /^\/invites\/([^/]+)(\/renew)?$/.exec(rest);
    if (invite) {
      if (!manages(role)) return forbid();
      const found = invites.get(decodeURIComponent(invite[1]));
      if (!found || found.workspaceId !== ws.id) return error(res, 404, "NOT_FOUND", "That invite is no longer there"), true;
      if (invite[2] && req.method === "POST") {
        if (controls.email && !mailAllowed()) return error(res, 429, "RATE_LIMITED", "Too many invite emails this hour"), true;
        found.token = randomToken();
        found.expiresAt = Date.now() + INVITE_TTL_MS;
        return json(res, 200, { link: linkFor(found.token), emailed: mail(found) }), true;
      }
      if (!invite[2] && req.method === "DELETE") {
        invites.delete(found.id);
        return done();
      }
      return false;
    }
    if (rest === "/link-preview" || rest === "/link-preview/image") {
      if (req.method !== "POST") return false;
      if (role === "viewer") return forbid();
      if (!ws.linkPreviews || controls.linkPreviews === false) return error(res, 403, "LINK_PREVIEWS_OFF", "Link previews are off"), true;
      const body = (await readJson(req)) ?? {};
      if (rest === "/link-preview") await preview(res, ws, body.url);
      else await previewImage(res, ws, body.token);
      return true;
    }
    return false;
  }

  const resolver = { hosts };

  async function preview(res, ws, url) {
    let page;
    try {
      page = await safeFetch(String(url ?? ""), resolver, { maxBytes: 1048576, accept: "text/html" });
    } catch (e) {
      return error(res, e.status ?? 422, e.code ?? "FETCH_FAILED", e.message);
    }
    const html = page.body.toString("utf8");
    const meta = readMeta(html);
    const absolute = (href) => {
      try {
        return href ? new URL(href, page.url).toString() : null;
      } catch {
        return null;
      }
    };
    const token = (href, kind) => {
      const abs = absolute(href);
      if (!abs) return null;
      const t = randomToken();
      previewImages.set(t, { url: abs, workspaceId: ws.id, kind });
      return { token: t };
    };
    json(res, 200, {
      title: meta.title ?? null,
      siteName: meta.siteName ?? null,
      description: meta.description ?? null,
      image: token(meta.image, "image"),
      icon: token(meta.icon ?? "/favicon.ico", "icon"),
    });
  }

  async function previewImage(res, ws, token) {
    const entry = previewImages.get(String(token ?? ""));
    if (!entry || entry.workspaceId !== ws.id) return error(res, 404, "NOT_FOUND", "That image is no longer there");
    let got;
    try {
      got = await safeFetch(entry.url, resolver, { maxBytes: 10485760, accept: "image/*" });
    } catch (e) {
      return error(res, e.status ?? 422, e.code ?? "FETCH_FAILED", e.message);
    }
    if (!/^image\//.test(got.type)) return error(res, 415, "NOT_AN_IMAGE", "That isn't an image");
    res.writeHead(200, { "content-type": got.type }).end(got.body);
  }

  return {
    /** Answers the request when it is one of these routes; returns whether it did. */
    async handle(req, res, path) {
      if (await publicRoute(req, res, path)) return true;
      if (!ownsWorkspacePath(path, req.method)) return false;
      const user = await deps.sessionUser(req.headers);
      if (!user) return error(res, 401, "UNAUTHORIZED", "Sign in again"), true;
      return workspaceRoute(req, res, path, user);
    },
    invites,
    /** Test control: the host table link previews resolve names through. */
    hosts,
  };
}

const html = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

const decodeEntities = (s) =>
  s
    .replace(/&amp;/g, "&")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&#(\d+);/g, (_, n) => String.fromCodePoint(Number(n)))
    .trim();

/** The title, site name, description, image and icon a page names in its head. */
export function readMeta(html) {
  const head = html.slice(0, 200000);
  const attrs = (tag) => {
    const out = {};
    for (const a of tag.matchAll(/([a-zA-Z:-]+)\s*=\s*("([^"]*)"|'([^']*)'|([^\s>]+))/g)) out[a[1].toLowerCase()] = a[3] ?? a[4] ?? a[5] ?? "";
    return out;
  };
  const meta = {};
  const metaTags = [...head.matchAll(/<meta\b[^>]*>/gi)].map((m) => attrs(m[0]));
  const find = (...names) => {
    for (const n of names) {
      const t = metaTags.find((a) => (a.property ?? a.name ?? "").toLowerCase() === n);
      if (t?.content) return decodeEntities(t.content);
    }
    return undefined;
  };
  const title = /<title[^>]*>([\s\S]*?)<\/title>/i.exec(head)?.[1];
  meta.title = find("og:title", "twitter:title") ?? (title ? decodeEntities(title) : undefined);
  meta.siteName = find("og:site_name");
  meta.description = find("og:description", "description", "twitter:description");
  meta.image = find("og:image", "twitter:image");
  const icon = [...head.matchAll(/<link\b[^>]*>/gi)].map((m) => attrs(m[0])).find((a) => /(^|\s)icon(\s|$)/i.test(a.rel ?? ""));
  if (icon?.href) meta.icon = icon.href;
  return meta;
}
