// The workspace key protocol as this device runs it: taking in grants (and
// deciding which to trust), starting epochs, rotating when the server asks,
// making sure a key exists before encrypting, and approving waiting members.
//
// A key is trusted only when this account's own anchor names it, when a chain
// link from a trusted key vouches for it, or on first contact (no anchor and
// no key yet), which writes the anchor. Keys that fail are never stored.
import { WorkspaceRequestError } from "@/accounts/server";
import { sealAnchor, openAnchor, type AnchorContent } from "@/e2ee/anchor";
import { canonicalBase64, fromBase64, toBase64, type Bytes } from "@/e2ee/bytes";
import { sealChainLink, verifyChainLink } from "@/e2ee/chain";
import type { E2eeApi, GrantForMe, OutgoingGrant, WorkspaceE2eeView } from "@/e2ee/e2ee-api";
import { e2eeChannel, type E2eeChannel } from "@/e2ee/e2ee-channel";
import { openGrant, sealGrant } from "@/e2ee/grant";
import { WorkspaceKeyRing, type EpochKey } from "@/e2ee/key-ring";
import { deviceKeyStore, type KeyStore, type StoredAccountKey } from "@/e2ee/key-store";
import { fingerprint, generateWorkspaceKey, keyHashesEqual, toNonExtractable, workspaceKeyHash } from "@/e2ee/keys";
import { sameWorkspaceKey } from "@/e2ee/probe";
import { openAdmission, openRoster, sealAdmission, sealRoster, type RosterEntry } from "@/e2ee/roster";

export const UNLOCK_FIRST = "Unlock encrypted pages first.";
export const NO_CURRENT_KEY = "This device doesn't have the workspace's current key yet.";
export const KEYS_KEEP_CHANGING = "Encryption keys keep changing. Try again.";
export const GRANT_WITHOUT_GRANTER = "A grant without its granter";
const MAX_ROUNDS = 4;

export class WaitingForAccessError extends Error {
  override readonly name = "WaitingForAccessError";
  constructor() {
    super("You're waiting for a member who has the keys to approve you.");
  }
}

export interface SharedBy {
  id: string;
  publicKey: string;
  fingerprint: string;
}

export interface KeyTrust {
  /** Who shared the keys this device trusts through its anchor (another member). */
  sharedBy: SharedBy | null;
  /** Epochs whose grant could not be verified; their keys are not used. */
  unverified: number[];
}

export interface RefreshResult {
  view: WorkspaceE2eeView;
  trust: KeyTrust;
  /** New keys were stored in this refresh. */
  stored: boolean;
}

export type MemberRole = "owner" | "admin" | "member" | "viewer" | string;

const isManager = (role: MemberRole | null | undefined) => role === "owner" || role === "admin";

/**
 * Who may approve: an unlocked device, a current epoch, the user a keyholder
 * of a writable workspace, and either an owner or admin, or no keyholder is one.
 * Without the roles of the others, only an owner or admin may.
 */
export function mayApprove(args: {
  unlocked: boolean;
  view: WorkspaceE2eeView | null;
  userId: string;
  writable: boolean;
  role: MemberRole | null | undefined;
  roleOf: ((id: string) => MemberRole | null | undefined) | null;
}): boolean {
  const { unlocked, view, userId, writable, role, roleOf } = args;
  if (!unlocked || !view || view.currentEpoch < 1 || !writable || !view.keyholders.includes(userId)) return false;
  if (isManager(role)) return true;
  if (!roleOf) return false;
  return !view.keyholders.some((id) => isManager(roleOf(id)));
}

export interface WorkspaceKeysDeps {
  accountId: string;
  workspaceId: string;
  api: E2eeApi;
  store?: KeyStore;
  channel?: E2eeChannel;
  /** Whether the user may not write (a viewer never rotates). */
  readOnly?: () => boolean;
}

type AnchorState = { kind: "none" } | { kind: "bad" } | { kind: "ok"; content: AnchorContent };

const samePublicKey = (a: string, b: string) => {
  try {
    return canonicalBase64(a) === canonicalBase64(b);
  } catch {
    return false;
  }
};

export class WorkspaceKeys {
  readonly ring: WorkspaceKeyRing;
  private readonly store: KeyStore;
  private readonly channel: E2eeChannel;
  private chain: Promise<unknown> = Promise.resolve();
  /** Key notices of the account so far, and the refresh under way with the count it began at. */
  private notices = 0;
  private refreshing: { run: Promise<RefreshResult>; notices: number } | null = null;
  /** The view the server sent last (nothing in it is secret: grants are sealed to their member). */
  private lastView: WorkspaceE2eeView | null = null;
  /** Keys stored since the last keys notice, and the ring's count of locks when they were. */
  private fresh: { keys: Map<number, CryptoKey>; locks: number } | null = null;
  /** Unlock and lock notices of the account so far, and whether a refresh begun since the last one ended. */
  private unlocks = 0;
  private viewSettled = false;
  private readonly viewListeners = new Set<() => void>();

  constructor(private readonly d: WorkspaceKeysDeps) {
    this.store = d.store ?? deviceKeyStore();
    this.channel = d.channel ?? e2eeChannel();
    this.ring = new WorkspaceKeyRing(d.accountId, d.workspaceId, { store: this.store, channel: this.channel });
    this.channel.subscribe((m) => {
      if (m.accountId !== d.accountId) return;
      this.notices++;
      if (m.type === "keys-updated") return;
      this.unlocks++;
      this.setViewSettled(false);
    });
  }

  /**
   * Whether a refresh begun since the account was last unlocked or locked in
   * this tab has ended, with a view or with a failure: until then a device
   * without keys cannot tell "not granted" from "not read yet".
   */
  viewRead(): boolean {
    return this.viewSettled;
  }

  onViewRead(listener: () => void): () => void {
    this.viewListeners.add(listener);
    return () => this.viewListeners.delete(listener);
  }

  private setViewSettled(settled: boolean): void {
    if (this.viewSettled === settled) return;
    this.viewSettled = settled;
    for (const l of [...this.viewListeners]) l();
  }

  /** The account key on this device, or null while locked. */
  async account(): Promise<StoredAccountKey | null> {
    try {
      return await this.store.getAccountKey(this.d.accountId);
    } catch {
      return null;
    }
  }

  /** Runs one operation at a time, so two refreshes never race for one anchor. */
  private serial<T>(fn: () => Promise<T>): Promise<T> {
    const run = this.chain.then(fn, fn);
    this.chain = run.catch(() => {});
    return run;
  }

  /**
   * Fetches the view; on an unlocked device takes in grants and rotates when
   * asked. A refresh asked for while one is under way that began after the
   * account's last key notice gets that one's answer (an unlock starts one at
   * once, and every view that sees the unlock asks again).
   */
  refresh(): Promise<RefreshResult> {
    const pending = this.refreshing;
    if (pending && pending.notices === this.notices) return pending.run;
    const entry = { run: this.refreshNow(), notices: this.notices };
    this.refreshing = entry;
    const unlocks = this.unlocks;
    const done = () => {
      if (this.refreshing === entry) this.refreshing = null;
      if (this.unlocks === unlocks) this.setViewSettled(true);
    };
    entry.run.then(done, done);
    return entry.run;
  }

  private refreshNow(): Promise<RefreshResult> {
    return this.serial(async () => {
      const acct = await this.account();
      if (!acct) return { view: await this.getView(), trust: { sharedBy: null, unverified: [] }, stored: false };
      const restored = await this.restoreFromLastView(acct);
      let rotated = false;
      let stored = false;
      for (let round = 0; ; round++) {
        const view = await this.getView();
        const taken = await this.takeGrants(view, acct);
        stored ||= taken.stored;
        const last = round >= MAX_ROUNDS - 1;
        if (last || rotated || !(await this.shouldRotate(view))) {
          if (stored) this.notifyKeys();
          return { view: taken.view, trust: taken.trust, stored: stored || restored };
        }
        const current = (await this.ring.forEpoch(view.currentEpoch))!;
        const recipients = await this.nextRecipients(view, current, acct);
        try {
          await this.startEpoch(view.currentEpoch + 1, recipients, current, acct);
          rotated = true;
        } catch (err) {
          if (!isCode(err, "EPOCH_CONFLICT")) throw err;
          // Another keyholder was faster: read the view again.
        }
      }
    });
  }

  /**
   * Right after an unlock, before the views hear of it: the keys the view read
   * last grants this device (see `restoreFromLastView`).
   */
  restoreAfterUnlock(acct: StoredAccountKey): Promise<boolean> {
    return this.serial(() => this.restoreFromLastView(acct));
  }

  private async getView(): Promise<WorkspaceE2eeView> {
    return (this.lastView = await this.d.api.getView(this.d.workspaceId));
  }

  /**
   * Just after an unlock the device holds none of the workspace's keys: the
   * grants of the view read last give them back at once, checked as always
   * but writing nothing to the server, while the current view is fetched.
   */
  private async restoreFromLastView(acct: StoredAccountKey): Promise<boolean> {
    if (!this.lastView) return false;
    const held = await this.store.workspaceEpochs(this.d.accountId, this.d.workspaceId).catch(() => null);
    if (!held || held.length > 0) return false;
    const taken = await this.takeGrants(this.lastView, acct, true).catch(() => null);
    if (!taken?.stored) return false;
    this.notifyKeys();
    return true;
  }

  /** A key this device holds for encrypting, making the first epoch when the workspace has none. */
  ensureEpoch(): Promise<EpochKey> {
    return this.serial(async () => {
      const acct = await this.account();
      if (!acct) throw new Error(UNLOCK_FIRST);
      for (let round = 0; round < MAX_ROUNDS; round++) {
        const view = await this.getView();
        const taken = await this.takeGrants(view, acct);
        if (taken.stored) this.notifyKeys();
        const current = await this.ring.current();
        if (current) return current;
        if (view.currentEpoch > 0) throw new WaitingForAccessError();
        try {
          await this.startEpoch(1, [{ userId: this.d.accountId, publicKey: acct.publicKey }], null, acct);
        } catch (err) {
          if (!isCode(err, "EPOCH_CONFLICT")) throw err;
        }
      }
      throw new Error(KEYS_KEEP_CHANGING);
    });
  }

  /** Grants every epoch this device can pass on to the members; returns how many the server added. */
  approve(view: WorkspaceE2eeView | null, members: readonly { id: string; publicKey: string }[]): Promise<number> {
    return this.serial(async () => {
      const acct = await this.account();
      if (!acct || !view) throw new Error(UNLOCK_FIRST);
      const currentKey = view.currentEpoch > 0 ? await this.ring.forEpoch(view.currentEpoch) : null;
      if (!currentKey) throw new Error(NO_CURRENT_KEY);
      const grants: (OutgoingGrant & { epoch: number })[] = [];
      for (const g of view.grants) {
        const stored = await this.ring.forEpoch(g.epoch);
        if (!stored) continue;
        const key = await this.openGrant(g, acct, true).catch(() => null);
        if (!key || !(await sameWorkspaceKey(key, stored))) continue;
        for (const m of members) grants.push({ epoch: g.epoch, ...(await this.grantTo(g.epoch, key, m.id, m.publicKey, acct)) });
      }
      if (grants.length === 0) return 0;
      const admissions = await Promise.all(
        members.map(async (m) => ({
          userId: m.id,
          epoch: view.currentEpoch,
          record: toBase64(
            await sealAdmission({ workspaceId: this.d.workspaceId, epoch: view.currentEpoch, key: currentKey, userId: m.id, publicKey: m.publicKey }),
          ),
        })),
      );
      return this.d.api.postGrants(this.d.workspaceId, { grants, granterPublicKey: acct.publicKey, admissions });
    });
  }

  /** Tells every view of new keys; the ring keeps the ones stored since the last notice at hand for them. */
  private notifyKeys(): void {
    const fresh = this.fresh;
    this.fresh = null;
    if (fresh) this.ring.remember(fresh.keys, fresh.locks);
    this.channel.post({ type: "keys-updated", accountId: this.d.accountId, workspaceId: this.d.workspaceId });
  }

  private async shouldRotate(view: WorkspaceE2eeView): Promise<boolean> {
    if (this.d.readOnly?.() || !view.rotationNeeded || view.currentEpoch < 1) return false;
    if (!view.keyholders.includes(this.d.accountId)) return false;
    return (await this.ring.forEpoch(view.currentEpoch)) !== null;
  }

  /** Who reads the next epoch: the user, plus roster and admission entries whose key the server still lists. */
  private async nextRecipients(view: WorkspaceE2eeView, current: CryptoKey, acct: StoredAccountKey): Promise<RosterEntry[]> {
    const ctx = { workspaceId: this.d.workspaceId, epoch: view.currentEpoch, key: current };
    const entries: RosterEntry[] = [];
    const roster = view.epochs.find((e) => e.epoch === view.currentEpoch)?.roster;
    if (roster) entries.push(...(await openRoster({ ...ctx, record: fromBase64(roster) }).catch(() => [])));
    for (const a of view.admissions.filter((x) => x.epoch === view.currentEpoch)) {
      const entry = await openAdmission({ ...ctx, record: safeBytes(a.record), userId: a.userId }).catch(() => null);
      if (entry) entries.push(entry);
    }
    const listed = new Map<string, string>();
    for (const k of [...view.keyholderKeys, ...view.waiting]) listed.set(k.id, k.publicKey);
    const out = new Map<string, RosterEntry>([[this.d.accountId, { userId: this.d.accountId, publicKey: acct.publicKey }]]);
    for (const e of entries) {
      if (out.has(e.userId)) continue;
      const key = listed.get(e.userId);
      if (key && samePublicKey(key, e.publicKey)) out.set(e.userId, e);
    }
    return [...out.values()];
  }

  private async startEpoch(epoch: number, recipients: RosterEntry[], previous: CryptoKey | null, acct: StoredAccountKey): Promise<void> {
    const ws = this.d.workspaceId;
    const key = await generateWorkspaceKey(true);
    const keyHash = await workspaceKeyHash(ws, epoch, key);
    const chain = previous ? toBase64(await sealChainLink({ workspaceId: ws, epoch, previousKey: previous, keyHash })) : null;
    const roster = toBase64(await sealRoster({ workspaceId: ws, epoch, key, entries: recipients }));
    const grants = await Promise.all(recipients.map((r) => this.grantTo(epoch, key, r.userId, r.publicKey, acct)));
    await this.d.api.postEpoch(ws, { epoch, grants, granterPublicKey: acct.publicKey, chain, roster });
  }

  private async grantTo(epoch: number, key: CryptoKey, userId: string, publicKey: string, acct: StoredAccountKey): Promise<OutgoingGrant> {
    const sealed = await sealGrant({
      workspaceId: this.d.workspaceId,
      epoch,
      recipientId: userId,
      recipientPublicKey: publicKey,
      granterId: this.d.accountId,
      granterPublicKey: acct.publicKey,
      workspaceKey: key,
      granterPrivateKey: acct.privateKey,
    });
    return { userId, publicKey, wrappedKey: toBase64(sealed.record), ephemeralPublic: sealed.ephemeralPublicKey };
  }

  private openGrant(g: GrantForMe, acct: StoredAccountKey, extractable: boolean): Promise<CryptoKey> {
    if (!g.grantedBy || !g.granterPublicKey) return Promise.reject(new Error(GRANT_WITHOUT_GRANTER));
    return openGrant({
      workspaceId: this.d.workspaceId,
      epoch: g.epoch,
      recipientId: this.d.accountId,
      recipientPublicKey: acct.publicKey,
      granterId: g.grantedBy,
      granterPublicKey: g.granterPublicKey,
      record: safeBytes(g.wrappedKey),
      ephemeralPublicKey: g.ephemeralPublic,
      recipientPrivateKey: acct.privateKey,
      extractable,
    });
  }

  private async readAnchor(record: string | null, acct: StoredAccountKey): Promise<AnchorState> {
    if (!record) return { kind: "none" };
    try {
      const content = await openAnchor({
        userId: this.d.accountId,
        workspaceId: this.d.workspaceId,
        publicKey: acct.publicKey,
        privateKey: acct.privateKey,
        record: fromBase64(record),
      });
      return { kind: "ok", content };
    } catch {
      return { kind: "bad" };
    }
  }

  /** Writes the anchor; when another device wrote one first, reads that one. */
  private async writeAnchor(content: AnchorContent, acct: StoredAccountKey): Promise<{ anchor: AnchorState; view: WorkspaceE2eeView | null }> {
    const record = await sealAnchor({
      userId: this.d.accountId,
      workspaceId: this.d.workspaceId,
      publicKey: acct.publicKey,
      privateKey: acct.privateKey,
      ...content,
    });
    try {
      await this.d.api.putAnchor(this.d.workspaceId, toBase64(record));
      return { anchor: { kind: "ok", content }, view: null };
    } catch (err) {
      if (!isCode(err, "ANCHOR_EXISTS")) throw err;
      const view = await this.getView();
      return { anchor: await this.readAnchor(view.anchor, acct), view };
    }
  }

  /** Stores the keys the view grants this device that it can trust; `offline` writes no anchor. */
  private async takeGrants(
    first: WorkspaceE2eeView,
    acct: StoredAccountKey,
    offline = false,
  ): Promise<{ view: WorkspaceE2eeView; trust: KeyTrust; stored: boolean }> {
    const { accountId, workspaceId } = this.d;
    let view = first;
    let anchor = await this.readAnchor(view.anchor, acct);
    const held = new Set(await this.store.workspaceEpochs(accountId, workspaceId).catch(() => [] as number[]));
    const grants = [...view.grants].sort((a, b) => a.epoch - b.epoch);

    // An anchor for keys this device already holds (written by an older version, or lost).
    if (!offline && anchor.kind === "none" && held.size > 0) {
      for (const g of grants.filter((x) => held.has(x.epoch))) {
        const key = await this.openGrant(g, acct, true).catch(() => null);
        const mine = await this.ring.forEpoch(g.epoch);
        if (!key || !mine || !(await sameWorkspaceKey(key, mine))) continue;
        const written = await this.writeAnchor({ epoch: g.epoch, keyHash: await workspaceKeyHash(workspaceId, g.epoch, key) }, acct);
        anchor = written.anchor;
        view = written.view ?? view;
        break;
      }
    }

    const unverified: number[] = [];
    let stored = false;
    for (const g of grants) {
      if (held.has(g.epoch)) continue;
      let key: CryptoKey;
      let hash: Bytes;
      try {
        key = await this.openGrant(g, acct, true);
        hash = await workspaceKeyHash(workspaceId, g.epoch, key);
      } catch {
        unverified.push(g.epoch);
        continue;
      }
      let trusted = anchor.kind === "ok" && anchor.content.epoch === g.epoch && keyHashesEqual(anchor.content.keyHash, hash);
      if (!trusted && held.has(g.epoch - 1)) {
        const previousKey = await this.ring.forEpoch(g.epoch - 1);
        const link = view.epochs.find((e) => e.epoch === g.epoch)?.chain;
        if (previousKey && link && g.epoch >= 2)
          trusted = await verifyChainLink({ workspaceId, epoch: g.epoch, previousKey, record: safeBytes(link), keyHash: hash });
      }
      if (!trusted && !offline && anchor.kind === "none" && held.size === 0) {
        // First contact: this key becomes the anchor.
        const written = await this.writeAnchor({ epoch: g.epoch, keyHash: hash }, acct);
        anchor = written.anchor;
        view = written.view ?? view;
        trusted = anchor.kind === "ok" && anchor.content.epoch === g.epoch && keyHashesEqual(anchor.content.keyHash, hash);
      }
      if (!trusted) {
        unverified.push(g.epoch);
        continue;
      }
      const kept = await toNonExtractable(key);
      const locks = this.ring.locks;
      await this.store.setWorkspaceKey(accountId, workspaceId, g.epoch, kept);
      if (!this.fresh || this.fresh.locks !== locks) this.fresh = { keys: new Map(), locks };
      this.fresh.keys.set(g.epoch, kept);
      held.add(g.epoch);
      stored = true;
    }

    let sharedBy: SharedBy | null = null;
    if (anchor.kind === "ok") {
      const epoch = anchor.content.epoch;
      const g = grants.find((x) => x.epoch === epoch);
      if (g && g.grantedBy && g.grantedBy !== accountId && g.granterPublicKey) {
        const fp = await fingerprint(g.granterPublicKey).catch(() => null);
        if (fp) sharedBy = { id: g.grantedBy, publicKey: g.granterPublicKey, fingerprint: fp };
      }
    }
    return { view, trust: { sharedBy, unverified }, stored };
  }
}

function safeBytes(text: string): Uint8Array {
  try {
    return fromBase64(text);
  } catch {
    return new Uint8Array(0);
  }
}

function isCode(err: unknown, code: string): boolean {
  return err instanceof WorkspaceRequestError && err.code === code;
}
