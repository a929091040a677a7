// The test server's account requests: the account's sign-in methods, Google
// disconnect and deleting the account ("LAST_ACCOUNT", "TRANSFER_FIRST" with
// the workspaces to hand over, "REAUTH_REQUIRED" for a Google-only account
// whose session is older than `reauthAfterMs`).

/**
 * @param {{
 *   json(res, status, body): void,
 *   error(res, status, code, message): void,
 *   readJson(req): Promise<any>,
 *   auth(): any,
 *   db: { user: any[], account: any[], session: any[] },
 *   workspaces: Map<string, { id: string, name: string, members: Map<string, string> }>,
 *   leave(workspaceId: string, userId: string): void,
 * }} deps
 */
export function accountRoutes(deps) {
  const { json, error, readJson, db, workspaces } = deps;
  /** userId -> the Google address the account signs in with */
  const google = new Map();
  const settings = { reauthAfterMs: 300000 };

  const hasPassword = (userId) => db.account.some((a) => a.userId === userId && a.providerId === "credential" && a.password);

  const sessionOf = async (req) => {
    const h = new Headers();
    if (req.headers.authorization) h.set("authorization", String(req.headers.authorization));
    return deps.auth().api.getSession({ headers: h }).catch(() => null);
  };

  const deleteAccount = async (req, res, user) => {
    const body = (await readJson(req)) ?? {};
    if (db.user.length <= 1) return error(res, 409, "LAST_ACCOUNT", "This is the server's only account");
    const ctx = await deps.auth().$context;
    if (hasPassword(user.id)) {
      const record = db.account.find((a) => a.userId === user.id && a.providerId === "credential");
      const ok = typeof body.password === "string" && (await ctx.password.verify({ hash: record.password, password: body.password }));
      if (!ok) return error(res, 403, "INVALID_PASSWORD", "Invalid password");
    } else {
      const typed = typeof body.confirmEmail === "string" ? body.confirmEmail.trim().toLowerCase() : "";
      if (typed !== String(user.email).toLowerCase()) return error(res, 400, "EMAIL_MISMATCH", "The address does not match");
      const session = await sessionOf(req);
      const age = Date.now() - new Date(session?.session?.createdAt ?? 0).getTime();
      if (age > settings.reauthAfterMs) return error(res, 403, "REAUTH_REQUIRED", "Sign in again first");
    }
    const owned = [...workspaces.values()].filter((w) => w.members.get(user.id) === "owner");
    const shared = owned.filter((w) => [...w.members.keys()].some((id) => id !== user.id));
    if (shared.length) {
      return json(res, 409, {
        error: {
          code: "TRANSFER_FIRST",
          message: "Transfer ownership of your shared workspaces first",
          workspaces: shared.map((w) => ({ id: w.id, name: w.name })),
        },
      });
    }
    for (const w of [...workspaces.values()]) {
      if (!w.members.has(user.id)) continue;
      if (w.members.size === 1) workspaces.delete(w.id);
      else deps.leave(w.id, user.id);
    }
    google.delete(user.id);
    await ctx.internalAdapter.deleteUserSessions(user.id);
    await ctx.internalAdapter.deleteAccounts(user.id);
    await ctx.internalAdapter.deleteUser(user.id);
    return json(res, 200, { deleted: true });
  };

  return {
    settings,
    /** Records that the account signs in with Google under this address. */
    linkGoogle(userId, email) {
      google.set(userId, email);
    },
    async handle(req, res, path, user) {
      if (path === "/api/v1/account/methods" && req.method === "GET") {
        const email = google.get(user.id);
        return json(res, 200, { password: hasPassword(user.id), google: email === undefined ? null : { email } }), true;
      }
      if (path === "/api/v1/account/google" && req.method === "DELETE") {
        if (!google.has(user.id)) return error(res, 404, "NOT_CONNECTED", "Google is not connected"), true;
        if (!hasPassword(user.id)) return error(res, 400, "LAST_SIGN_IN", "Set a password before disconnecting Google"), true;
        google.delete(user.id);
        return json(res, 200, { disconnected: true }), true;
      }
      if (path === "/api/v1/account" && req.method === "DELETE") return await deleteAccount(req, res, user), true;
      return false;
    },
  };
}
