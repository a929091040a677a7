// Outgoing awareness: a client's own state changes go out at most every
// 100 ms per document (the newest wins); a removal, or a frame with several
// clients (an answer to a query), goes at once with what was held.
import * as decoding from "lib0/decoding";

export const AWARENESS_INTERVAL_MS = 100;
const AWARENESS = 1;

/** The document name of an awareness frame with one live client state, else null. */
export function throttleKey(frame: Uint8Array): string | null {
  try {
    const d = decoding.createDecoder(frame);
    const name = decoding.readVarString(d);
    if (decoding.readVarUint(d) !== AWARENESS) return null;
    const update = decoding.createDecoder(decoding.readVarUint8Array(d));
    if (decoding.readVarUint(update) !== 1) return null;
    const client = decoding.readVarUint(update);
    decoding.readVarUint(update);
    if (decoding.readVarString(update) === "null") return null;
    return `${name}\u0000${client}`;
  } catch {
    return null;
  }
}

/** The document name of an awareness frame of any shape, else null. */
function awarenessDoc(frame: Uint8Array): string | null {
  try {
    const d = decoding.createDecoder(frame);
    const name = decoding.readVarString(d);
    return decoding.readVarUint(d) === AWARENESS ? name : null;
  } catch {
    return null;
  }
}

export class AwarenessThrottle {
  private readonly held = new Map<string, Uint8Array>();
  private readonly lastSent = new Map<string, number>();
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();

  constructor(
    private readonly send: (frame: Uint8Array) => void,
    private readonly now: () => number = Date.now,
  ) {}

  /** Sends or holds one outgoing frame. */
  push(frame: Uint8Array): void {
    const key = throttleKey(frame);
    if (key === null) {
      const doc = awarenessDoc(frame);
      if (doc !== null) this.flushDoc(doc);
      this.send(frame);
      return;
    }
    const since = this.now() - (this.lastSent.get(key) ?? -Infinity);
    if (since >= AWARENESS_INTERVAL_MS && !this.held.has(key)) {
      this.lastSent.set(key, this.now());
      this.send(frame);
      return;
    }
    this.held.set(key, frame);
    if (!this.timers.has(key))
      this.timers.set(
        key,
        setTimeout(() => this.flushKey(key), Math.max(0, AWARENESS_INTERVAL_MS - since)),
      );
  }

  destroy(): void {
    for (const t of this.timers.values()) clearTimeout(t);
    this.timers.clear();
    this.held.clear();
  }

  private flushKey(key: string): void {
    const t = this.timers.get(key);
    if (t) clearTimeout(t);
    this.timers.delete(key);
    const frame = this.held.get(key);
    if (!frame) return;
    this.held.delete(key);
    this.lastSent.set(key, this.now());
    this.send(frame);
  }

  private flushDoc(doc: string): void {
    for (const key of [...this.held.keys()]) if (key.startsWith(`${doc}\u0000`)) this.flushKey(key);
  }
}
