// Sealing on the local Norvane server: POST :ws/e2ee/seal, :ws/e2ee/unseal/start
// and :ws/e2ee/unseal/finish. Once a page or database is sealed its plain
// document is refused with "SEALED" and its stored copy dropped; unsealing
// lets the plain name in again until it finishes. Every document the server
// stores is also written to a data folder (`dataDir/docs`), so tests can
// search what the server holds.
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const MAX_BATCH = 500;
const ID = /^[^:\s/]+$/;

/**
 * @param {{ json: Function, error: Function, readJson(req: any): Promise<any>,
 *   roleOf(ws: string, user: string): string | null, dataDir: string,
 *   unsealingOf(ws: string): Set<string>, notify(ws: string): void }} ctx
 */
export function sealedStore(ctx) {
  const docsDir = join(ctx.dataDir, "docs");
  mkdirSync(docsDir, { recursive: true });
  const file = (name) => join(docsDir, encodeURIComponent(name) + ".bin");
  /** @type {any} */
  let socket = null;

  const plainName = (ws, kind, id) => `ws:${ws}:${kind === "db" ? "db" : "page"}:${id}`;
  /** The plain name of a sealed or unsealing id, whichever kind it has. */
  const knownName = (ws, id) => ["page", "db"].map((k) => plainName(ws, k, id)).find((n) => socket.isSealed(n)) ?? null;
  const unsealingOf = (ws) => ctx.unsealingOf(ws);

  const readDocs = async (req, res) => {
    const body = await ctx.readJson(req);
    const docs = Array.isArray(body?.docs) ? body.docs : null;
    if (!docs || docs.length === 0 || docs.length > MAX_BATCH || !docs.every((d) => typeof d?.id === "string" && ID.test(d.id))) {
      ctx.error(res, 400, "BAD_REQUEST", `Send 1 to ${MAX_BATCH} documents`);
      return null;
    }
    return docs;
  };

  const routes = {
    async seal(ws, req, res) {
      const docs = await readDocs(req, res);
      if (!docs) return;
      if (!docs.every((d) => d.kind === "page" || d.kind === "db")) return ctx.error(res, 400, "BAD_REQUEST", "Unknown document kind");
      for (const d of docs) {
        unsealingOf(ws).delete(d.id);
        socket.seal(plainName(ws, d.kind, d.id));
      }
      ctx.json(res, 200, { sealed: docs.map((d) => d.id) });
    },
    async unsealStart(ws, req, res) {
      const docs = await readDocs(req, res);
      if (!docs) return;
      const names = docs.map((d) => knownName(ws, d.id));
      if (docs.some((d, i) => names[i] === null && !unsealingOf(ws).has(d.id)))
        return ctx.error(res, 409, "NOT_SEALED", "That page isn't encrypted");
      docs.forEach((d, i) => {
        unsealingOf(ws).add(d.id);
        if (names[i]) socket.unseal(names[i]);
      });
      ctx.notify(ws);
      ctx.json(res, 200, { unsealing: docs.map((d) => d.id) });
    },
    async unsealFinish(ws, req, res) {
      const docs = await readDocs(req, res);
      if (!docs) return;
      if (docs.some((d) => !unsealingOf(ws).has(d.id))) return ctx.error(res, 409, "NOT_SEALED", "That page isn't encrypted");
      for (const d of docs) {
        unsealingOf(ws).delete(d.id);
        for (const k of ["epage", "edb"]) socket.drop(`ws:${ws}:${k}:${d.id}`);
      }
      ctx.notify(ws);
      ctx.json(res, 200, { unsealed: docs.map((d) => d.id) });
    },
  };

  return {
    /** Hooks for the sync socket: the data folder follows what it stores. */
    socketHooks: {
      onStored: (name, state) => writeFileSync(file(name), state),
      onDropped: (name) => rmSync(file(name), { force: true }),
    },
    attach(s) {
      socket = s;
    },
    /** Ids the server lists as being unsealed. */
    unsealing: (ws) => [...unsealingOf(ws)],
    docsDir,
    /** Answers the sealing requests; false when the path is not one of them. */
    async handle(req, res, path, userId) {
      const m = /^\/api\/v1\/workspaces\/([^/]+)\/e2ee\/(seal|unseal\/start|unseal\/finish)$/.exec(path);
      if (!m || req.method !== "POST") return false;
      const ws = decodeURIComponent(m[1]);
      const role = ctx.roleOf(ws, userId);
      if (!role) return ctx.error(res, 403, "FORBIDDEN", "Not a member of this workspace"), true;
      if (role === "viewer") return ctx.error(res, 403, "FORBIDDEN", "Only members can change encryption."), true;
      await (m[2] === "seal" ? routes.seal : m[2] === "unseal/start" ? routes.unsealStart : routes.unsealFinish)(ws, req, res);
      return true;
    },
  };
}
