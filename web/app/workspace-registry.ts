// The device's workspaces and the local user, kept as meta entries of the
// store and changed only under the lock "tarnlewicks:identity".
import { newId } from "@/content/ids";

export type MemberRole = "owner" | "admin" | "member" | "viewer";

export interface WorkspaceRecord {
  id: string;
  name: string;
  createdAt: number;
  server?: true;
  accountId?: string;
  role?: MemberRole;
  removed?: true;
}

export interface LocalUser {
  id: string;
  name: string;
}

export interface RegistryStore {
  getMeta<T = unknown>(key: string): Promise<T | null | undefined>;
  setMeta(key: string, value: unknown): Promise<unknown>;
}

type LockRunner = <T>(name: string, fn: () => Promise<T>) => Promise<T>;

export const IDENTITY_LOCK = "tarnlewicks:identity";
const NAME_REQUIRED = "Workspace name is required";

function defaultLocks(): LockRunner {
  const locks = typeof navigator !== "undefined" ? navigator.locks : undefined;
  if (!locks) return (_n, fn) => fn();
  return (name, fn) => locks.request(name, fn) as Promise<never>;
}

const ROLES: readonly string[] = ["owner", "admin", "member", "viewer"];

/** Reads a stored record in field order, dropping what doesn't belong. */
function readRecord(raw: unknown): WorkspaceRecord | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.id !== "string" || !r.id || typeof r.name !== "string") return null;
  const out: WorkspaceRecord = { id: r.id, name: r.name, createdAt: typeof r.createdAt === "number" ? r.createdAt : 0 };
  if (r.server === true) {
    out.server = true;
    if (typeof r.accountId === "string" && r.accountId) out.accountId = r.accountId;
    if (typeof r.role === "string" && ROLES.includes(r.role)) out.role = r.role as MemberRole;
    if (r.removed === true) out.removed = true;
  }
  return out;
}

function build(
  id: string,
  name: string,
  createdAt: number,
  server: boolean,
  accountId?: string,
  role?: MemberRole,
  removed?: boolean,
): WorkspaceRecord {
  const out: WorkspaceRecord = { id, name, createdAt };
  if (server) {
    out.server = true;
    if (accountId) out.accountId = accountId;
    if (role) out.role = role;
    if (removed) out.removed = true;
  }
  return out;
}

export class WorkspaceRegistry {
  private localUser: Promise<LocalUser> | null = null;

  constructor(
    private readonly store: RegistryStore,
    private readonly withLock: LockRunner = defaultLocks(),
    private readonly now: () => number = Date.now,
  ) {}

  ensureLocalUser(): Promise<LocalUser> {
    if (!this.localUser) {
      this.localUser = this.withLock(IDENTITY_LOCK, async () => {
        const stored = await this.store.getMeta<LocalUser>("local_user");
        if (stored && typeof stored.id === "string" && stored.id) return stored;
        const user = { id: newId(), name: "Me" };
        await this.store.setMeta("local_user", user);
        return user;
      });
      this.localUser.catch(() => {
        this.localUser = null;
      });
    }
    return this.localUser;
  }

  async listWorkspaces(): Promise<WorkspaceRecord[]> {
    const raw = await this.store.getMeta<unknown[]>("workspaces");
    if (!Array.isArray(raw)) return [];
    return raw.map(readRecord).filter((r): r is WorkspaceRecord => r !== null);
  }

  createWorkspace(name: string): Promise<WorkspaceRecord> {
    const clean = name.trim();
    if (!clean) return Promise.reject(new Error(NAME_REQUIRED));
    return this.change((list) => {
      const record: WorkspaceRecord = { id: newId(), name: clean, createdAt: this.now() };
      list.push(record);
      return { list, result: record };
    });
  }

  addWorkspace(record: Partial<WorkspaceRecord> & { id: string; name: string }): Promise<WorkspaceRecord> {
    if (!record.id) return Promise.reject(new Error("Workspace id is required"));
    const name = (record.name ?? "").trim();
    if (!name) return Promise.reject(new Error(NAME_REQUIRED));
    return this.change((list) => {
      const at = list.findIndex((r) => r.id === record.id);
      const existing = at >= 0 ? list[at] : undefined;
      const server = record.server ?? existing?.server ?? false;
      const next = build(
        record.id,
        name,
        existing?.createdAt ?? record.createdAt ?? this.now(),
        server === true,
        record.accountId ?? existing?.accountId,
        record.role ?? existing?.role,
        existing?.removed,
      );
      if (at >= 0) list[at] = next;
      else list.push(next);
      return { list, result: next };
    });
  }

  setServer(id: string, link: { accountId: string } | null): Promise<void> {
    return this.change((list) => {
      const at = list.findIndex((r) => r.id === id);
      if (at < 0) return { list: null, result: undefined };
      const r = list[at];
      list[at] = build(r.id, r.name, r.createdAt, !!link, link?.accountId);
      return { list, result: undefined };
    });
  }

  setAccess(id: string, access: { role?: MemberRole; removed?: boolean }): Promise<void> {
    return this.change((list) => {
      const at = list.findIndex((r) => r.id === id);
      if (at < 0) return { list: null, result: undefined };
      const r = list[at];
      const role = access.role ?? r.role;
      const removed = access.removed ?? r.removed === true;
      if (role === r.role && removed === (r.removed === true)) return { list: null, result: undefined };
      list[at] = build(r.id, r.name, r.createdAt, r.server === true, r.accountId, role, removed);
      return { list, result: undefined };
    });
  }

  removeWorkspaces(ids: string[]): Promise<void> {
    const drop = new Set(ids);
    return this.change((list) => ({ list: list.filter((r) => !drop.has(r.id)), result: undefined }));
  }

  renameWorkspace(id: string, name: string): Promise<void> {
    const clean = name.trim();
    if (!clean) return Promise.reject(new Error(NAME_REQUIRED));
    return this.change((list) => {
      const r = list.find((x) => x.id === id);
      if (!r) return { list: null, result: undefined };
      r.name = clean;
      return { list, result: undefined };
    });
  }

  /** Reads the list again inside the lock, changes it and writes it back (unless `list` is null). */
  private change<T>(fn: (list: WorkspaceRecord[]) => { list: WorkspaceRecord[] | null; result: T }): Promise<T> {
    return this.withLock(IDENTITY_LOCK, async () => {
      const { list, result } = fn(await this.listWorkspaces());
      if (list) await this.store.setMeta("workspaces", list);
      return result;
    });
  }
}
