// Helpers for the key tests: the real local Norvane server, one E2eeApi per
// account, and a device (its own key store) per program.
import { WorkspaceRequestError } from "@/accounts/server";
import { AccountKeys } from "@/e2ee/account-keys";
import { e2eeApi, type E2eeApi } from "@/e2ee/e2ee-api";
import { E2eeChannel } from "@/e2ee/e2ee-channel";
import { KeyStore, memoryBackend } from "@/e2ee/key-store";
import { signUpAccount, type NorvaneServer, type TestAccount } from "@/sync/test-server";

/** The account's requests, failing with `WorkspaceRequestError` like the app's helper. */
export function apiFor(server: NorvaneServer, account: TestAccount): E2eeApi {
  return e2eeApi(async (path, init = {}) => {
    const headers = new Headers(init.headers);
    headers.set("authorization", `Bearer ${account.token}`);
    const res = await fetch(server.origin + path, { ...init, headers });
    if (res.ok) return res;
    const body = (await res.json().catch(() => null)) as { error?: { code?: string; message?: string } } | null;
    throw new WorkspaceRequestError(body?.error?.message ?? "failed", res.status, body?.error?.code, body);
  });
}

/** One program: its own key store and a channel no other test hears (test files share a process, one thread each). */
export function newDevice(): { store: KeyStore; channel: E2eeChannel } {
  return { store: new KeyStore(memoryBackend()), channel: new E2eeChannel(`norvane-e2ee-test-${crypto.randomUUID()}`) };
}

/** The passphrase the key tests set accounts up with. */
export const TEST_PASSPHRASE = "purple otter sings loudly";

let accounts = 0;

/** A signed-up account with encryption set up on one device (its first program). */
export async function keyedMember(server: NorvaneServer, name: string) {
  const account = await signUpAccount(server, `${name.toLowerCase()}${accounts++}@keys.example.com`, name);
  const api = apiFor(server, account);
  const device = newDevice();
  await new AccountKeys({ accountId: account.id, api, ...device, lock: async () => {} }).setup(TEST_PASSPHRASE);
  return { account, api, device };
}
