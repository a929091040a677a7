// What sealing needs of a workspace's key ring: the newest key, the key of an
// epoch, and notices when keys arrive or the account locks.
import type { EpochKey, KeyRingEvent, WorkspaceKeyRing } from "@/e2ee/key-ring";

export type SealKeyRing = Pick<WorkspaceKeyRing, "current" | "forEpoch" | "subscribe">;
export type SealEpochKey = EpochKey;
export type SealKeyEvent = KeyRingEvent;
