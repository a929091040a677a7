// The signed-in account's encryption state and operations for views: the
// server's key record (cached 60 seconds, not retried), whether this device
// holds the matching private key (shared by every view, read again on every
// key notice), and set up, unlock, change passphrase, new recovery key, reset
// and lock.
import { useCallback, useMemo } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { serverOrigin } from "@/accounts/server";
import { accountWorkspaces } from "@/accounts/server-workspaces";
import { useSession } from "@/accounts/session";
import { useStore } from "@/app/app-store";
import { AccountKeys, accountState, type AccountState, type Credential } from "@/e2ee/account-keys";
import { lockAccount, type LoadedDocs, type LockResult } from "@/e2ee/account-lock";
import { e2eeApi, type AccountKeyRecord } from "@/e2ee/e2ee-api";
import { deviceHoldings, useDevicePublicKey } from "@/e2ee/device-holdings";

export const E2EE_RECORD_STALE_MS = 60000;

export const e2eeRecordKey = (origin: string, userId: string) => ["e2ee", "me", origin, userId] as const;

export interface E2eeAccount {
  /** The server offers encryption and a user is signed in. */
  enabled: boolean;
  state: AccountState;
  record: AccountKeyRecord | null;
  accountId: string | null;
  email: string | null;
  retry(): void;
  setup(passphrase: string): Promise<{ recoveryKey: string; stored: boolean }>;
  unlock(credential: Credential): Promise<void>;
  /** Checks a credential without unlocking. */
  check(credential: Credential): Promise<void>;
  changePassphrase(args: { current: Credential; next: string }): Promise<void>;
  newRecoveryKey(current: Credential): Promise<string>;
  reset(passphrase: string): Promise<string>;
  lock(): Promise<LockResult>;
}

/** The open workspace's documents, so a lock also forgets their loaded copies. */
let openDocs: { workspaceId: string; docs: LoadedDocs } | null = null;

export function setLockTarget(target: { workspaceId: string; docs: LoadedDocs } | null): () => void {
  openDocs = target;
  return () => {
    if (openDocs === target) openDocs = null;
  };
}

export function useE2eeAccount(): E2eeAccount {
  const { info, session } = useSession();
  const { store, registry } = useStore();
  const client = useQueryClient();
  const accountId = session?.user.id ?? null;
  const enabled = info.data?.features?.e2ee === true && !!accountId;
  const origin = serverOrigin();
  const api = useMemo(() => e2eeApi(), []);
  const key = e2eeRecordKey(origin, accountId ?? "");
  const query = useQuery<AccountKeyRecord | null>({
    queryKey: key,
    queryFn: () => api.getAccountKey(),
    enabled,
    staleTime: E2EE_RECORD_STALE_MS,
    retry: false,
  });

  const keys = useMemo(() => {
    if (!accountId) return null;
    const deleteDoc = (store as { deleteDoc?: (name: string) => Promise<void> }).deleteDoc;
    const docStore = {
      loadDoc: (name: string) => store.loadDoc(name),
      getMeta: <T,>(key: string) => store.getMeta<T>(key),
      setMeta: async (key: string, value: unknown) => void (await store.setMeta(key, value)),
      deleteDoc: (name: string) => (deleteDoc ? deleteDoc.call(store, name) : Promise.reject(new Error("This store can't delete documents"))),
    };
    const lock = () =>
      lockAccount({
        accountId,
        docStore,
        workspaceIds: async () => (await accountWorkspaces(registry, accountId)).map((w) => w.id),
        loaded: openDocs,
      });
    return { keys: new AccountKeys({ accountId, api, lock }), lock };
  }, [accountId, api, registry, store]);

  // The device copy: undefined until read, then the stored public key or null (shared by every view).
  const device = useDevicePublicKey(keys ? accountId : null);

  const record = query.data ?? null;
  const state: AccountState = !enabled
    ? "not-set-up"
    : query.isError
      ? "error"
      : accountState(query.isPending ? undefined : (query.data ?? null), device);

  const setRecord = useCallback((r: AccountKeyRecord) => client.setQueryData(key, r), [client, key]);
  const need = () => {
    if (!keys) throw new Error("Sign in first.");
    return keys;
  };
  const needRecord = async (): Promise<AccountKeyRecord> => {
    const fresh = await client.fetchQuery({ queryKey: key, queryFn: () => api.getAccountKey(), staleTime: 0 });
    if (!fresh) throw new Error("Set up encryption first.");
    return fresh;
  };
  const refreshDevice = async () => {
    need();
    await deviceHoldings().refresh(accountId!);
  };

  return {
    enabled,
    state,
    record,
    accountId,
    email: session?.user.email ?? null,
    retry: () => void query.refetch(),
    async setup(passphrase) {
      const result = await need().keys.setup(passphrase);
      setRecord(result.record);
      await refreshDevice();
      return { recoveryKey: result.recoveryKey, stored: result.stored };
    },
    async unlock(credential) {
      await need().keys.unlock(credential, record ?? (await needRecord()));
    },
    async check(credential) {
      await need().keys.check(credential, record ?? (await needRecord()));
    },
    async changePassphrase({ current, next }) {
      setRecord(await need().keys.changePassphrase(current, next, record ?? (await needRecord())));
    },
    async newRecoveryKey(current) {
      const made = await need().keys.newRecoveryKey(current, record ?? (await needRecord()));
      setRecord(made.record);
      return made.recoveryKey;
    },
    async reset(passphrase) {
      const result = await need().keys.reset(passphrase);
      setRecord(result.record);
      await refreshDevice();
      return result.recoveryKey;
    },
    async lock() {
      const result = await need().lock();
      await refreshDevice();
      return result;
    },
  };
}
