// The account's encryption key: set up, unlock, change passphrase, new
// recovery key and reset. The private key leaves the device only wrapped
// (under the passphrase key and under the recovery key); on an unlocked
// device a non-extractable copy sits in the key store.
import { WorkspaceRequestError } from "@/accounts/server";
import { fromBase64, toBase64, wipe } from "@/e2ee/bytes";
import { RECOVERY_PREFIX } from "@/e2ee/constants";
import type { AccountKeyRecord, AccountKeyPutMode, E2eeApi } from "@/e2ee/e2ee-api";
import { e2eeChannel, type E2eeChannel } from "@/e2ee/e2ee-channel";
import { isE2eeError } from "@/e2ee/errors";
import { derivePassphraseKey, newKdfParams, checkKdfParams } from "@/e2ee/kdf";
import { deviceKeyStore, type KeyStore } from "@/e2ee/key-store";
import { runUnlockHooks } from "@/e2ee/lock-hooks";
import { generateAccountKeyPair, toNonExtractable } from "@/e2ee/keys";
import { passphraseProblem } from "@/e2ee/passphrase";
import { deriveRecoveryKey, newRecoveryKey, parseRecoveryKey } from "@/e2ee/recovery-key";
import { unwrapAccountKey, wrapAccountKey, type WrapMethod } from "@/e2ee/wrapped-key";

export type AccountState = "loading" | "error" | "not-set-up" | "locked" | "unlocked";

export type Credential = { passphrase: string } | { recoveryKey: string };

export type UnlockErrorReason = "bad-recovery-key" | "wrong-passphrase" | "wrong-recovery-key";

export const WRONG_PASSPHRASE = "That passphrase is wrong.";
export const WRONG_RECOVERY_KEY = "That recovery key doesn't match this account.";
export const NOT_A_RECOVERY_KEY = `That isn't a recovery key. Check for a typo: it starts with ${RECOVERY_PREFIX}.`;

export class UnlockError extends Error {
  override readonly name = "UnlockError";
  constructor(
    readonly reason: UnlockErrorReason,
    message: string,
  ) {
    super(message);
  }
}

/** The text a form shows for a failed key operation. */
export function keyErrorText(err: unknown): string {
  if (err instanceof UnlockError) return err.message;
  if (err instanceof WorkspaceRequestError) {
    if (err.status === 0) return "Can't reach the server. Check your connection and try again.";
    if (err.code === "KEY_EXISTS") return "Encryption was set up on another device just now. Unlock with that passphrase instead.";
    if (err.code === "KEY_MISMATCH") return "Your key changed on another device. Reload and try again.";
  }
  if (err instanceof Error && err.message) return err.message;
  return "Something went wrong. Try again.";
}

/** The account's state from its record and the device copy's public key. */
export function accountState(record: AccountKeyRecord | null | undefined, devicePublicKey: string | null | undefined): AccountState {
  if (record === undefined || devicePublicKey === undefined) return "loading";
  if (record === null) return "not-set-up";
  return devicePublicKey !== null && samePublicKey(devicePublicKey, record.publicKey) ? "unlocked" : "locked";
}

function samePublicKey(a: string, b: string): boolean {
  try {
    return toBase64(fromBase64(a)) === toBase64(fromBase64(b));
  } catch {
    return false;
  }
}

export interface AccountKeysDeps {
  accountId: string;
  api: E2eeApi;
  store?: KeyStore;
  channel?: E2eeChannel;
  /** Locks the account (reset locks before it stores the new key). */
  lock: () => Promise<unknown>;
}

interface Wrapped {
  kdf: AccountKeyRecord["kdf"];
  wrappedByPassphrase: string;
  wrappedByRecovery: string;
}

export interface SetupResult {
  recoveryKey: string;
  record: AccountKeyRecord;
  /** False when the device copy could not be stored: the device reads as locked. */
  stored: boolean;
}

export class AccountKeys {
  private readonly store: KeyStore;
  private readonly channel: E2eeChannel;

  constructor(private readonly d: AccountKeysDeps) {
    this.store = d.store ?? deviceKeyStore();
    this.channel = d.channel ?? e2eeChannel();
  }

  /** The public key of the private key on this device, or null. */
  async devicePublicKey(): Promise<string | null> {
    try {
      return (await this.store.getAccountKey(this.d.accountId))?.publicKey ?? null;
    } catch {
      return null;
    }
  }

  setup(passphrase: string): Promise<SetupResult> {
    return this.makeKey("create", passphrase);
  }

  /** A new key pair replacing the old one; the old keys leave this device first. */
  reset(passphrase: string): Promise<SetupResult> {
    return this.makeKey("reset", passphrase);
  }

  async unlock(credential: Credential, record: AccountKeyRecord): Promise<void> {
    const key = await this.unwrap(credential, record, false);
    const unlocked = { privateKey: key, publicKey: record.publicKey };
    // The workspace keys that can come back without the server do so meanwhile,
    // so the views that hear "unlocked" open encrypted pages at once.
    const [stored] = await Promise.allSettled([
      this.store.setAccountKey(this.d.accountId, unlocked),
      runUnlockHooks(this.d.accountId, unlocked),
    ]);
    if (stored.status === "rejected") {
      // Still locked: no workspace key the hooks brought back stays behind, on the device or in a view.
      await this.store.clearAccount(this.d.accountId).catch(() => {});
      this.channel.post({ type: "locked", accountId: this.d.accountId });
      throw stored.reason;
    }
    this.channel.post({ type: "unlocked", accountId: this.d.accountId });
  }

  /** Checks the credential without changing anything on the device. */
  async check(credential: Credential, record: AccountKeyRecord): Promise<void> {
    await this.unwrap(credential, record, false);
  }

  async changePassphrase(current: Credential, next: string, record: AccountKeyRecord): Promise<AccountKeyRecord> {
    checkPassphrase(next);
    const privateKey = await this.unwrap(current, record, true);
    const kdf = newKdfParams();
    const wrapped = await this.wrap(privateKey, record.publicKey, "passphrase", await derivePassphraseKey(next, kdf));
    return this.put("rewrap", record.publicKey, {
      kdf,
      wrappedByPassphrase: toBase64(wrapped),
      wrappedByRecovery: record.wrappedByRecovery,
    });
  }

  /** A new recovery key; the old one stops working. Returns its text and the new record. */
  async newRecoveryKey(current: Credential, record: AccountKeyRecord): Promise<{ recoveryKey: string; record: AccountKeyRecord }> {
    const privateKey = await this.unwrap(current, record, true);
    const recovery = newRecoveryKey();
    let wrapped: Uint8Array;
    try {
      wrapped = await this.wrap(privateKey, record.publicKey, "recovery", await deriveRecoveryKey(recovery.bytes));
    } finally {
      wipe(recovery.bytes);
    }
    const next = await this.put("rewrap", record.publicKey, {
      kdf: record.kdf,
      wrappedByPassphrase: record.wrappedByPassphrase,
      wrappedByRecovery: toBase64(wrapped),
    });
    return { recoveryKey: recovery.text, record: next };
  }

  private async makeKey(mode: "create" | "reset", passphrase: string): Promise<SetupResult> {
    checkPassphrase(passphrase);
    const pair = await generateAccountKeyPair();
    const kdf = newKdfParams();
    const recovery = newRecoveryKey();
    let byPassphrase: Uint8Array;
    let byRecovery: Uint8Array;
    try {
      byPassphrase = await this.wrap(pair.privateKey, pair.publicKey, "passphrase", await derivePassphraseKey(passphrase, kdf));
      byRecovery = await this.wrap(pair.privateKey, pair.publicKey, "recovery", await deriveRecoveryKey(recovery.bytes));
    } finally {
      wipe(recovery.bytes);
    }
    const record = await this.put(mode, pair.publicKey, {
      kdf,
      wrappedByPassphrase: toBase64(byPassphrase),
      wrappedByRecovery: toBase64(byRecovery),
    });
    if (mode === "reset") await this.d.lock();
    // The recovery key exists nowhere else now: whatever happens to the device
    // copy, the caller shows it.
    let stored = false;
    try {
      const privateKey = await toNonExtractable(pair.privateKey);
      await this.store.setAccountKey(this.d.accountId, { privateKey, publicKey: record.publicKey });
      stored = true;
      this.channel.post({ type: "unlocked", accountId: this.d.accountId });
    } catch (err) {
      console.error("The new encryption key could not be kept on this device", err);
    }
    return { recoveryKey: recovery.text, record, stored };
  }

  private async wrap(privateKey: CryptoKey, publicKey: string, method: WrapMethod, wrappingKey: CryptoKey) {
    return wrapAccountKey({ userId: this.d.accountId, method, publicKey, wrappingKey, privateKey });
  }

  private put(mode: AccountKeyPutMode, publicKey: string, wrapped: Wrapped): Promise<AccountKeyRecord> {
    return this.d.api.putAccountKey({ mode, publicKey, ...wrapped });
  }

  private async unwrap(credential: Credential, record: AccountKeyRecord, extractable: boolean): Promise<CryptoKey> {
    const method: WrapMethod = "passphrase" in credential ? "passphrase" : "recovery";
    let wrappingKey: CryptoKey;
    if ("passphrase" in credential) {
      if (!credential.passphrase) throw new UnlockError("wrong-passphrase", WRONG_PASSPHRASE);
      wrappingKey = await derivePassphraseKey(credential.passphrase, checkKdfParams(record.kdf));
    } else {
      let bytes: Uint8Array;
      try {
        bytes = parseRecoveryKey(credential.recoveryKey);
      } catch {
        throw new UnlockError("bad-recovery-key", NOT_A_RECOVERY_KEY);
      }
      try {
        wrappingKey = await deriveRecoveryKey(bytes);
      } finally {
        wipe(bytes);
      }
    }
    const wrapped = method === "passphrase" ? record.wrappedByPassphrase : record.wrappedByRecovery;
    try {
      return await unwrapAccountKey({
        userId: this.d.accountId,
        method,
        publicKey: record.publicKey,
        wrappingKey,
        record: fromBase64(wrapped),
        extractable,
      });
    } catch (err) {
      if (isE2eeError(err, "decrypt-failed"))
        throw method === "passphrase"
          ? new UnlockError("wrong-passphrase", WRONG_PASSPHRASE)
          : new UnlockError("wrong-recovery-key", WRONG_RECOVERY_KEY);
      throw err;
    }
  }
}

function checkPassphrase(passphrase: string): void {
  const problem = passphraseProblem(passphrase);
  if (problem) throw new Error(problem);
}
