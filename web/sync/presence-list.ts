// The other clients present in one document, from its awareness.
import type { Awareness } from "y-protocols/awareness";
import { createObservable, type Observable } from "@/app/kit/observable";

export interface PresenceEntry {
  clientId: number;
  userId: string;
}

export class PresenceList {
  readonly value: Observable<PresenceEntry[]> = createObservable<PresenceEntry[]>([]);
  private readonly onChange = () => this.update();

  constructor(readonly awareness: Awareness) {
    awareness.on("change", this.onChange);
    this.update();
  }

  /** Views showing this document at once (a row's peek body and its top line): the state goes when the last leaves. */
  private joined = 0;

  join(user: { userId: string }): void {
    this.joined++;
    this.awareness.setLocalState({ user: { userId: user.userId } });
  }

  leave(): void {
    if (this.joined === 0) return;
    this.joined--;
    if (this.joined === 0) this.awareness.setLocalState(null);
  }

  destroy(): void {
    this.awareness.off("change", this.onChange);
  }

  private update(): void {
    const next: PresenceEntry[] = [];
    for (const [clientId, state] of this.awareness.getStates()) {
      if (clientId === this.awareness.clientID) continue;
      const userId = (state as { user?: { userId?: unknown } } | null)?.user?.userId;
      if (typeof userId === "string" && userId) next.push({ clientId, userId });
    }
    next.sort((a, b) => a.clientId - b.clientId);
    const prev = this.value.get();
    const same = prev.length === next.length && prev.every((p, i) => p.clientId === next[i].clientId && p.userId === next[i].userId);
    if (!same) this.value.set(next);
  }
}
