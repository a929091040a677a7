// The workspace keys one account holds on this device, as sealing code reads
// them: the newest epoch, the key of a given epoch, and notices when the
// account locks or keys arrive.
import { e2eeChannel, type E2eeChannel } from "@/e2ee/e2ee-channel";
import { deviceKeyStore, type KeyStore } from "@/e2ee/key-store";

export interface EpochKey {
  epoch: number;
  key: CryptoKey;
}

/** "locked": every key is gone; "updated": keys may have arrived (unlock or new grants). */
export type KeyRingEvent = "locked" | "updated";

export interface KeyRingDeps {
  store?: KeyStore;
  channel?: E2eeChannel;
}

export class WorkspaceKeyRing {
  private readonly store: KeyStore;
  private readonly channel: E2eeChannel;

  constructor(
    readonly accountId: string,
    readonly workspaceId: string,
    deps: KeyRingDeps = {},
  ) {
    this.store = deps.store ?? deviceKeyStore();
    this.channel = deps.channel ?? e2eeChannel();
  }

  /** The newest stored epoch with its key, or null when none is stored. */
  async current(): Promise<EpochKey | null> {
    let epochs: number[];
    try {
      epochs = await this.store.workspaceEpochs(this.accountId, this.workspaceId);
    } catch {
      return null;
    }
    for (let i = epochs.length - 1; i >= 0; i--) {
      const key = await this.forEpoch(epochs[i]);
      if (key) return { epoch: epochs[i], key };
    }
    return null;
  }

  /** The key of one epoch, or null (a failed read counts as missing). */
  async forEpoch(epoch: number): Promise<CryptoKey | null> {
    try {
      return await this.store.getWorkspaceKey(this.accountId, this.workspaceId, epoch);
    } catch {
      return null;
    }
  }

  subscribe(listener: (event: KeyRingEvent) => void): () => void {
    return this.channel.subscribe((m) => {
      if (m.accountId !== this.accountId) return;
      if (m.type === "locked") listener("locked");
      else if (m.type === "unlocked") listener("updated");
      else if (m.workspaceId === this.workspaceId) listener("updated");
    });
  }
}
