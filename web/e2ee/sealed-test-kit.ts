// Helpers for the sealing tests: a key ring held in memory.
import type { SealEpochKey, SealKeyEvent, SealKeyRing } from "@/e2ee/sealed-keys";

/** A key ring held in memory: keys are added and the ring locked by hand. */
export class MemoryKeyRing implements SealKeyRing {
  private readonly keys = new Map<number, CryptoKey>();
  private readonly listeners = new Set<(event: SealKeyEvent) => void>();

  async current(): Promise<SealEpochKey | null> {
    if (this.keys.size === 0) return null;
    const epoch = Math.max(...this.keys.keys());
    return { epoch, key: this.keys.get(epoch)! };
  }
  async forEpoch(epoch: number): Promise<CryptoKey | null> {
    return this.keys.get(epoch) ?? null;
  }
  subscribe(listener: (event: SealKeyEvent) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  add(epoch: number, key: CryptoKey): void {
    this.keys.set(epoch, key);
    this.emit("updated");
  }
  lock(): void {
    this.keys.clear();
    this.emit("locked");
  }
  private emit(event: SealKeyEvent): void {
    for (const l of [...this.listeners]) l(event);
  }
}
