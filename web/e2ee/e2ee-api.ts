// The server's encryption requests: the account key record and a workspace's
// key view, epochs, grants and anchor. Replies are checked before use; a
// malformed one fails like a server error.
import { jsonBody, seg, serverFetch, WorkspaceRequestError } from "@/accounts/server";
import type { KdfParams } from "@/e2ee/kdf";

export interface AccountKeyRecord {
  publicKey: string;
  kdf: KdfParams;
  wrappedByPassphrase: string;
  wrappedByRecovery: string;
  fingerprint: string;
}

export type AccountKeyPutMode = "create" | "rewrap" | "reset";

export interface AccountKeyPut {
  mode: AccountKeyPutMode;
  publicKey: string;
  kdf: KdfParams;
  wrappedByPassphrase: string;
  wrappedByRecovery: string;
}

export interface MemberKey {
  id: string;
  publicKey: string;
  fingerprint: string;
}

export interface WaitingMember extends MemberKey {
  name: string | null;
}

export interface GrantForMe {
  epoch: number;
  wrappedKey: string;
  ephemeralPublic: string;
  grantedBy: string;
  granterPublicKey: string;
}

export interface EpochRecord {
  epoch: number;
  chain: string | null;
  roster: string;
}

export interface AdmissionRecord {
  userId: string;
  epoch: number;
  record: string;
}

export interface WorkspaceE2eeView {
  currentEpoch: number;
  keyholders: string[];
  keyholderKeys: MemberKey[];
  waiting: WaitingMember[];
  grants: GrantForMe[];
  epochs: EpochRecord[];
  admissions: AdmissionRecord[];
  anchor: string | null;
  rotationNeeded: boolean;
  unsealing: string[];
}

export interface OutgoingGrant {
  userId: string;
  publicKey: string;
  wrappedKey: string;
  ephemeralPublic: string;
}

export interface NewEpoch {
  epoch: number;
  grants: OutgoingGrant[];
  granterPublicKey: string;
  chain: string | null;
  roster: string;
}

export interface NewGrants {
  grants: (OutgoingGrant & { epoch: number })[];
  granterPublicKey: string;
  admissions: AdmissionRecord[];
}

/** What the key code asks of the server; tests give it a real test server. */
export interface E2eeApi {
  /** null when the account has no key ("NO_KEY"). */
  getAccountKey(): Promise<AccountKeyRecord | null>;
  putAccountKey(body: AccountKeyPut): Promise<AccountKeyRecord>;
  getView(workspaceId: string): Promise<WorkspaceE2eeView>;
  postEpoch(workspaceId: string, body: NewEpoch): Promise<void>;
  postGrants(workspaceId: string, body: NewGrants): Promise<number>;
  putAnchor(workspaceId: string, record: string): Promise<void>;
}

const malformed = () => new WorkspaceRequestError("The server sent an unreadable reply", 502, "BAD_REPLY");

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const str = (v: unknown): string => {
  if (typeof v !== "string") throw malformed();
  return v;
};
const num = (v: unknown): number => {
  if (typeof v !== "number" || !Number.isInteger(v) || v < 0) throw malformed();
  return v;
};
function arr(v: unknown): unknown[] {
  if (Array.isArray(v)) return v;
  if (v === undefined || v === null) return [];
  throw malformed();
}
const obj = (v: unknown): Record<string, unknown> => {
  if (!isObj(v)) throw malformed();
  return v;
};

export function readAccountKeyRecord(raw: unknown): AccountKeyRecord {
  const r = obj(raw);
  return {
    publicKey: str(r.publicKey),
    kdf: obj(r.kdf) as unknown as KdfParams,
    wrappedByPassphrase: str(r.wrappedByPassphrase),
    wrappedByRecovery: str(r.wrappedByRecovery),
    fingerprint: str(r.fingerprint),
  };
}

const memberKey = (v: unknown): MemberKey => {
  const r = obj(v);
  return { id: str(r.id), publicKey: str(r.publicKey), fingerprint: str(r.fingerprint) };
};

export function readWorkspaceView(raw: unknown): WorkspaceE2eeView {
  const r = obj(raw);
  return {
    currentEpoch: num(r.currentEpoch ?? 0),
    keyholders: arr(r.keyholders).map(str),
    keyholderKeys: arr(r.keyholderKeys).map(memberKey),
    waiting: arr(r.waiting).map((v) => ({ ...memberKey(v), name: typeof obj(v).name === "string" ? (obj(v).name as string) : null })),
    // Grants are checked one by one where they are opened (a grant without its granter is refused there).
    grants: arr(r.grants).map((v) => {
      const g = obj(v);
      return {
        epoch: num(g.epoch),
        wrappedKey: str(g.wrappedKey),
        ephemeralPublic: str(g.ephemeralPublic),
        grantedBy: typeof g.grantedBy === "string" ? g.grantedBy : "",
        granterPublicKey: typeof g.granterPublicKey === "string" ? g.granterPublicKey : "",
      };
    }),
    epochs: arr(r.epochs).map((v) => {
      const e = obj(v);
      return { epoch: num(e.epoch), chain: typeof e.chain === "string" ? e.chain : null, roster: str(e.roster) };
    }),
    admissions: arr(r.admissions).map((v) => {
      const a = obj(v);
      return { userId: str(a.userId), epoch: num(a.epoch), record: str(a.record) };
    }),
    anchor: typeof r.anchor === "string" ? r.anchor : null,
    rotationNeeded: r.rotationNeeded === true,
    unsealing: arr(r.unsealing).map(str),
  };
}

export type RequestFn = (path: string, init?: RequestInit) => Promise<Response>;

/** The requests over a fetch-like function that throws `WorkspaceRequestError` on failure. */
export function e2eeApi(request: RequestFn = serverFetch): E2eeApi {
  const ws = (id: string, rest = "") => `/api/v1/workspaces/${seg(id)}/e2ee${rest}`;
  const send = (method: string, body: unknown) => ({ method, ...jsonBody(body) });
  return {
    async getAccountKey() {
      try {
        return readAccountKeyRecord(await (await request("/api/v1/e2ee/me")).json());
      } catch (err) {
        if (err instanceof WorkspaceRequestError && err.code === "NO_KEY") return null;
        throw err;
      }
    },
    async putAccountKey(body) {
      return readAccountKeyRecord(await (await request("/api/v1/e2ee/me", send("PUT", body))).json());
    },
    async getView(workspaceId) {
      return readWorkspaceView(await (await request(ws(workspaceId))).json());
    },
    async postEpoch(workspaceId, body) {
      await request(ws(workspaceId, "/epochs"), send("POST", body));
    },
    async postGrants(workspaceId, body) {
      const reply = obj(await (await request(ws(workspaceId, "/grants"), send("POST", body))).json());
      return typeof reply.added === "number" ? reply.added : 0;
    },
    async putAnchor(workspaceId, record) {
      await request(ws(workspaceId, "/anchor"), send("PUT", { record }));
    },
  };
}
