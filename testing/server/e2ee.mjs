// The test server's encryption requests: account key records, workspace key
// epochs, grants, admissions and anchors. The server only stores what the
// program sends (it never sees a key); it checks who may write what and
// answers the codes the program reacts to. Every change of a workspace's keys
// sends the stateless {type: "e2ee"} on the workspace's index document.
import { createHash } from "node:crypto";

const WS_E2EE = /^\/api\/v1\/workspaces\/([^/]+)\/e2ee(?:\/(epochs|grants|anchor))?$/;
const B64 = /^[A-Za-z0-9+/]+={0,2}$/;

const isB64 = (v) => typeof v === "string" && v.length > 0 && v.length % 4 === 0 && B64.test(v);
const fingerprintOf = (publicKey) => createHash("sha256").update(Buffer.from(publicKey, "base64")).digest().subarray(0, 20).toString("hex");
const canonical = (publicKey) => Buffer.from(publicKey, "base64").toString("base64");

/**
 * @param {{
 *   json(res, status, body): void,
 *   error(res, status, code, message): void,
 *   readJson(req): Promise<any>,
 *   roleOf(workspaceId: string, userId: string): string | null,
 *   members(workspaceId: string): Map<string, string> | null,
 *   userName(userId: string): string | null,
 *   notify(workspaceId: string): void,
 *   isSuspended?(userId: string): boolean,
 * }} deps
 */
export function e2eeRoutes(deps) {
  const { json, error, readJson } = deps;
  /** userId -> {publicKey, kdf, wrappedByPassphrase, wrappedByRecovery, fingerprint} */
  const accounts = new Map();
  /** workspaceId -> keys state */
  const spaces = new Map();

  const space = (wsId) => {
    let s = spaces.get(wsId);
    if (!s) {
      s = {
        /** epoch -> {chain, roster} */
        epochs: new Map(),
        /** `${userId}/${epoch}` -> grant */
        grants: new Map(),
        admissions: [],
        /** userId -> anchor record */
        anchors: new Map(),
        rotationNeeded: false,
        /** ids of documents whose decryption started and did not finish */
        unsealing: new Set(),
      };
      spaces.set(wsId, s);
    }
    return s;
  };
  const currentEpoch = (s) => Math.max(0, ...s.epochs.keys());
  const holds = (s, userId, epoch) => {
    const g = s.grants.get(`${userId}/${epoch}`);
    const acct = accounts.get(userId);
    return !!g && !!acct && g.recipientPublicKey === acct.publicKey;
  };

  function view(wsId, userId) {
    const s = space(wsId);
    const members = deps.members(wsId) ?? new Map();
    const current = currentEpoch(s);
    const keyholders = current ? [...members.keys()].filter((id) => holds(s, id, current)) : [];
    const waiting = current
      ? [...members.keys()]
          .filter((id) => accounts.has(id) && !keyholders.includes(id))
          .map((id) => ({ id, name: deps.userName(id), publicKey: accounts.get(id).publicKey, fingerprint: accounts.get(id).fingerprint }))
      : [];
    const own = accounts.get(userId);
    const grants = [...s.grants.values()]
      .filter((g) => g.userId === userId && own && g.recipientPublicKey === own.publicKey)
      .sort((a, b) => a.epoch - b.epoch)
      .map(({ epoch, wrappedKey, ephemeralPublic, grantedBy, granterPublicKey }) => ({ epoch, wrappedKey, ephemeralPublic, grantedBy, granterPublicKey }));
    return {
      currentEpoch: current,
      keyholders,
      keyholderKeys: keyholders.map((id) => ({ id, publicKey: accounts.get(id).publicKey, fingerprint: accounts.get(id).fingerprint })),
      waiting,
      grants,
      epochs: [...s.epochs.entries()].sort((a, b) => a[0] - b[0]).map(([epoch, e]) => ({ epoch, chain: e.chain, roster: e.roster })),
      admissions: s.admissions.map((a) => ({ ...a })),
      anchor: s.anchors.get(userId) ?? null,
      rotationNeeded: s.rotationNeeded,
      unsealing: [...s.unsealing],
    };
  }

  /** Checks grants addressed to members: [{userId, publicKey, wrappedKey, ephemeralPublic, epoch}]. */
  function readGrants(wsId, list, epochOf) {
    if (!Array.isArray(list)) return null;
    const out = [];
    for (const g of list) {
      const epoch = epochOf(g);
      if (!g || typeof g.userId !== "string" || !isB64(g.publicKey) || !isB64(g.wrappedKey) || !isB64(g.ephemeralPublic)) return null;
      if (!Number.isInteger(epoch) || epoch < 1) return null;
      const acct = accounts.get(g.userId);
      // A grant for a member whose key changed meanwhile is dropped, never stored.
      if (!deps.roleOf(wsId, g.userId) || !acct || canonical(g.publicKey) !== acct.publicKey) continue;
      out.push({ userId: g.userId, epoch, wrappedKey: g.wrappedKey, ephemeralPublic: g.ephemeralPublic, recipientPublicKey: acct.publicKey });
    }
    return out;
  }

  async function putMe(req, res, user) {
    const body = await readJson(req);
    const mode = body?.mode;
    if (!["create", "rewrap", "reset"].includes(mode)) return error(res, 400, "BAD_REQUEST", "Unknown mode");
    if (!isB64(body.publicKey) || !isB64(body.wrappedByPassphrase) || !isB64(body.wrappedByRecovery) || !body.kdf || typeof body.kdf !== "object")
      return error(res, 400, "BAD_REQUEST", "An account key needs a public key, KDF parameters and both wrapped keys");
    const existing = accounts.get(user.id);
    const publicKey = canonical(body.publicKey);
    if (mode === "create" && existing) return error(res, 409, "KEY_EXISTS", "An encryption key is already set up");
    if (mode === "rewrap") {
      if (!existing) return error(res, 404, "NO_KEY", "No encryption key is set up");
      if (existing.publicKey !== publicKey) return error(res, 409, "KEY_MISMATCH", "The key changed on another device");
    }
    const record = {
      publicKey,
      kdf: body.kdf,
      wrappedByPassphrase: body.wrappedByPassphrase,
      wrappedByRecovery: body.wrappedByRecovery,
      fingerprint: fingerprintOf(publicKey),
    };
    accounts.set(user.id, record);
    if (mode !== "rewrap" && existing?.publicKey !== publicKey) {
      // A new key: its old anchors can't be opened any more, and every
      // workspace it is in has someone new to approve.
      for (const [wsId, s] of spaces) {
        s.anchors.delete(user.id);
        if (deps.roleOf(wsId, user.id)) deps.notify(wsId);
      }
    }
    return json(res, 200, record);
  }

  async function postEpoch(req, res, user, wsId, s) {
    const body = await readJson(req);
    const own = accounts.get(user.id);
    if (!own) return error(res, 404, "NO_KEY", "No encryption key is set up");
    if (!isB64(body?.granterPublicKey) || canonical(body.granterPublicKey) !== own.publicKey)
      return error(res, 409, "KEY_MISMATCH", "The key changed on another device");
    const epoch = body?.epoch;
    const current = currentEpoch(s);
    if (!Number.isInteger(epoch) || epoch < 1) return error(res, 400, "BAD_REQUEST", "Invalid epoch");
    if (epoch !== current + 1) return error(res, 409, "EPOCH_CONFLICT", "That epoch already exists");
    if (current > 0 && !holds(s, user.id, current)) return error(res, 403, "FORBIDDEN", "Only a member who has the keys can start a new one");
    if (!isB64(body.roster) || (epoch > 1 ? !isB64(body.chain) : body.chain != null))
      return error(res, 400, "BAD_REQUEST", "An epoch needs its roster and, after the first, its chain link");
    const grants = readGrants(wsId, body.grants, () => epoch);
    if (!grants || !grants.some((g) => g.userId === user.id)) return error(res, 400, "BAD_REQUEST", "An epoch needs a grant for its maker");
    s.epochs.set(epoch, { chain: epoch > 1 ? body.chain : null, roster: body.roster });
    for (const g of grants) s.grants.set(`${g.userId}/${epoch}`, { ...g, grantedBy: user.id, granterPublicKey: own.publicKey });
    s.rotationNeeded = false;
    deps.notify(wsId);
    return json(res, 201, { epoch });
  }

  const manager = (role) => role === "owner" || role === "admin";

  async function postGrants(req, res, user, wsId, s, role) {
    const body = await readJson(req);
    const own = accounts.get(user.id);
    const current = currentEpoch(s);
    if (!own || !current || !holds(s, user.id, current)) return error(res, 403, "FORBIDDEN", "Only a member who has the keys can approve");
    if (!isB64(body?.granterPublicKey) || canonical(body.granterPublicKey) !== own.publicKey)
      return error(res, 409, "KEY_MISMATCH", "The key changed on another device");
    const members = deps.members(wsId) ?? new Map();
    const managingKeyholder = [...members.entries()].some(([id, r]) => manager(r) && holds(s, id, current));
    if (!manager(role) && managingKeyholder) return error(res, 403, "FORBIDDEN", "An owner or admin who has the keys approves");
    const grants = readGrants(wsId, body.grants, (g) => g?.epoch);
    if (!grants) return error(res, 400, "BAD_REQUEST", "Invalid grants");
    let added = 0;
    for (const g of grants) {
      // A granter can only pass on epochs it holds itself.
      if (!s.epochs.has(g.epoch) || !holds(s, user.id, g.epoch)) continue;
      const k = `${g.userId}/${g.epoch}`;
      if (holds(s, g.userId, g.epoch)) continue;
      s.grants.set(k, { ...g, grantedBy: user.id, granterPublicKey: own.publicKey });
      added++;
    }
    if (Array.isArray(body.admissions))
      for (const a of body.admissions)
        if (a && typeof a.userId === "string" && Number.isInteger(a.epoch) && isB64(a.record)) s.admissions.push({ userId: a.userId, epoch: a.epoch, record: a.record });
    if (added) deps.notify(wsId);
    return json(res, 200, { added });
  }

  async function putAnchor(req, res, user, s) {
    const body = await readJson(req);
    if (!isB64(body?.record)) return error(res, 400, "BAD_REQUEST", "An anchor needs its record");
    if (s.anchors.has(user.id)) return error(res, 409, "ANCHOR_EXISTS", "An anchor is stored already");
    s.anchors.set(user.id, body.record);
    return json(res, 200, { ok: true });
  }

  return {
    /** Handles the request when it is one of the encryption requests; true when it did. */
    async handle(req, res, path, user) {
      if (path === "/api/v1/e2ee/me") {
        if (req.method === "GET") {
          const record = accounts.get(user.id);
          if (!record) return error(res, 404, "NO_KEY", "No encryption key is set up"), true;
          return json(res, 200, record), true;
        }
        if (req.method === "PUT") return await putMe(req, res, user), true;
        return false;
      }
      const m = WS_E2EE.exec(path);
      if (!m) return false;
      const wsId = decodeURIComponent(m[1]);
      const role = deps.roleOf(wsId, user.id);
      if (!role) return error(res, 403, "FORBIDDEN", "Not a member of this workspace"), true;
      const s = space(wsId);
      const what = m[2] ?? "";
      if (what === "" && req.method === "GET") return json(res, 200, view(wsId, user.id)), true;
      if (role === "viewer" && what !== "anchor") return error(res, 403, "FORBIDDEN", "Viewers can't change keys"), true;
      if (req.method !== "GET" && deps.isSuspended?.(user.id)) return error(res, 403, "ACCOUNT_SUSPENDED", "This account is suspended"), true;
      if (what === "epochs" && req.method === "POST") return await postEpoch(req, res, user, wsId, s), true;
      if (what === "grants" && req.method === "POST") return await postGrants(req, res, user, wsId, s, role), true;
      if (what === "anchor" && req.method === "PUT") return await putAnchor(req, res, user, s), true;
      return false;
    },
    /** A member left or was removed: keyholders are asked to start a new epoch. */
    memberLeft(wsId, userId) {
      const s = spaces.get(wsId);
      if (!s || !currentEpoch(s)) return;
      s.anchors.delete(userId);
      s.rotationNeeded = true;
      deps.notify(wsId);
    },
    /** For tests and the sealing routes: the stored state. */
    state: { accounts, spaces, space, currentEpoch },
  };
}
