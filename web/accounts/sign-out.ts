// The steps of signing out of an account on this device, in order: flush,
// the request, the account's workspaces noted, encryption locked, the notes
// kept read-only or removed, then home. Each step is given, so the order and
// the failures can be followed without a program around it.
import { authErrorText } from "@/accounts/auth-errors";
import { createObservable } from "@/app/kit/observable";

export type SignOutMode = "signOut" | "signOutEverywhere" | "afterDeletion";

export interface SignOutSteps {
  /** Seals what encrypted pages hold and saves the open workspace's documents; errors are ignored. */
  flush(): Promise<void>;
  /** The sign-out request of the mode. */
  request(mode: Exclude<SignOutMode, "afterDeletion">): Promise<void>;
  /** Forgets the session token on this device only. */
  clearToken(): Promise<void>;
  /** Ids of this account's server workspaces in the device's list. */
  accountWorkspaces(): Promise<string[]>;
  /** Locks end-to-end encryption: the account's device keys and plain copies go. */
  lock(workspaceIds: string[]): Promise<void>;
  /** Marks the kept workspaces signed out (read-only). */
  keep(): Promise<void>;
  /** Removes the workspaces from the device; a second pass follows later. */
  remove(workspaceIds: string[]): Promise<void>;
  /** Closes the dialog and goes home. */
  finish(): void;
}

export const SIGNED_OUT_HERE =
  "You're signed out on this device, but this account's notes and keys are still here.";
export const REMOVE_FAILED = "Couldn't remove this account's notes from this device.";

export type SignOutOutcome =
  | { ok: true }
  /** `localOnly`: the token is already gone, so trying again finishes the local steps without a request. */
  | { ok: false; text: string; localOnly: boolean };

/** How long the lock may take before signing out goes on without waiting for it. */
export const LOCK_WAIT_MS = 10000;

/** Resolves when `work` settles or after `ms`, whichever comes first; false on a failure or the time running out. */
async function settledWithin(work: Promise<unknown>, ms: number): Promise<boolean> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<false>((resolve) => (timer = setTimeout(() => resolve(false), ms)));
  try {
    return await Promise.race([work.then(() => true), late]);
  } catch (err) {
    console.error("Locking encryption at sign-out failed", err);
    return false;
  } finally {
    clearTimeout(timer);
  }
}

export async function runSignOut(
  steps: SignOutSteps,
  mode: SignOutMode,
  keepNotes: boolean,
  options: { localOnly?: boolean; lockWaitMs?: number } = {},
): Promise<SignOutOutcome> {
  if (mode === "afterDeletion" || options.localOnly) await steps.clearToken().catch(() => {});
  else {
    await steps.flush().catch(() => {});
    try {
      await steps.request(mode);
    } catch (err) {
      // The plain sign-out forgets the token even when the request fails; the
      // notes, keys and plain copies must not stay behind unannounced.
      if (mode === "signOut") return { ok: false, text: SIGNED_OUT_HERE, localOnly: true };
      return { ok: false, text: authErrorText(err, "other"), localOnly: false };
    }
  }
  const ids = await steps.accountWorkspaces();
  // A key store that never answers must not hold the user in the dialog.
  if (!(await settledWithin(steps.lock(ids), options.lockWaitMs ?? LOCK_WAIT_MS))) console.error("Locking encryption at sign-out did not finish");
  try {
    if (keepNotes) await steps.keep();
    else await steps.remove(ids);
  } catch {
    return { ok: false, text: keepNotes ? "Something went wrong. Try again." : REMOVE_FAILED, localOnly: true };
  }
  steps.finish();
  return { ok: true };
}

/** Whether a sign-out is running (the account menu's entry waits for it). */
export const signingOut = createObservable(false);
