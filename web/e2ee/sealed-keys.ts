// What sealing needs of a workspace's key ring: the newest key, the key of an
// epoch, and notices when keys arrive or the account locks. The device key
// ring of the account fits this shape; tests pass a small one of their own.

export interface SealEpochKey {
  epoch: number;
  key: CryptoKey;
}

export type SealKeyEvent = "locked" | "updated";

export interface SealKeyRing {
  current(): Promise<SealEpochKey | null>;
  forEpoch(epoch: number): Promise<CryptoKey | null>;
  subscribe(listener: (event: SealKeyEvent) => void): () => void;
}
