// Which notes carry a live block editor: at most 40, granted one at a time in
// idle time, nearest the centre first, never while the camera moves; the
// note being edited is granted on the next frame whatever the count.

import { whenIdle } from "@/platform/idle";

export const LIVE_EDITORS = 40;
/** Grants wait until the camera has rested this long. */
export const CAMERA_REST_MS = 120;
/** The longest single wait for the camera to rest. */
const REST_WAIT_MS = 50;
const IDLE_TIMEOUT_MS = 100;

export interface EditorRequest {
  id: string;
  /** Screen distance from the note's centre to the viewport's centre (a selected note on screen: minus 10⁹). */
  distance: number;
  /** The note is being edited. */
  force?: boolean;
  /** The note is inside the viewport. */
  onScreen: boolean;
}

export interface BudgetClock {
  now(): number;
  frame(run: () => void): () => void;
  idle(run: () => void, timeoutMs: number): () => void;
  after(run: () => void, ms: number): () => void;
}

export const browserClock: BudgetClock = {
  now: () => performance.now(),
  frame(run) {
    const h = requestAnimationFrame(run);
    return () => cancelAnimationFrame(h);
  },
  // Without idle callbacks: the turn after the next frame, so a frame holds at most one editor's build
  // (timers alone ran several builds between two frames while the board was busy).
  idle: (run, timeoutMs) => whenIdle(run, { timeoutMs, fallbackMs: "frame" }),
  after(run, ms) {
    const h = setTimeout(run, ms);
    return () => clearTimeout(h);
  },
};

export class LiveEditorBudget {
  private readonly granted = new Set<string>();
  private requests = new Map<string, EditorRequest>();
  private lastCameraChange = -Infinity;
  private busy = false;
  private cancelStep: (() => void) | null = null;
  private cancelFrame: (() => void) | null = null;
  private listener: (live: ReadonlySet<string>) => void = () => {};
  private snapshot: ReadonlySet<string> = new Set();

  constructor(
    private readonly clock: BudgetClock = browserClock,
    private readonly limit = LIVE_EDITORS,
  ) {}

  /** The notes granted now (a new set after every change). */
  get live(): ReadonlySet<string> {
    return this.snapshot;
  }

  /** Told after every change of the granted set. */
  onChange(listener: (live: ReadonlySet<string>) => void): void {
    this.listener = listener;
  }

  /** The camera changed: grants wait until it rests. */
  cameraMoved(): void {
    this.lastCameraChange = this.clock.now();
  }

  /**
   * Whether the view is still mounting elements: grants wait until it is done (an editor built in a
   * frame that mounts a batch makes that frame twice as long). The edited note is granted regardless.
   */
  mounting(busy: boolean): void {
    if (this.busy === busy) return;
    this.busy = busy;
    if (!busy) this.schedule();
  }

  /**
   * Every note asking for an editor now. A granted note that no longer asks
   * is released at once; the others wait for their turn.
   */
  update(requests: readonly EditorRequest[]): void {
    this.requests = new Map(requests.map((r) => [r.id, r]));
    let changed = false;
    for (const id of [...this.granted]) {
      if (this.requests.has(id)) continue;
      this.granted.delete(id);
      changed = true;
    }
    if (changed) this.publish();
    if (requests.some((r) => r.force && !this.granted.has(r.id)) && !this.cancelFrame)
      this.cancelFrame = this.clock.frame(() => {
        this.cancelFrame = null;
        let forced = false;
        for (const r of this.requests.values())
          if (r.force && !this.granted.has(r.id)) {
            this.granted.add(r.id);
            forced = true;
          }
        if (forced) this.publish();
      });
    this.schedule();
  }

  destroy(): void {
    this.cancelStep?.();
    this.cancelFrame?.();
    this.cancelStep = this.cancelFrame = null;
    this.listener = () => {};
  }

  private publish(): void {
    this.snapshot = new Set(this.granted);
    this.listener(this.snapshot);
  }

  /** The next grant: a free slot for the nearest waiting note, or an off-screen slot taken by a nearer on-screen one. */
  private nextGrant(): { grant: string; revoke?: string } | null {
    let best: EditorRequest | null = null;
    for (const r of this.requests.values()) if (!this.granted.has(r.id) && !r.force && (!best || r.distance < best.distance)) best = r;
    if (!best) return null;
    if (this.countedGrants() < this.limit) return { grant: best.id };
    // Full: an editor on a note out of view moves to a note in view that is nearer.
    if (!best.onScreen) return null;
    let far: EditorRequest | null = null;
    for (const id of this.granted) {
      const r = this.requests.get(id);
      if (r && !r.force && !r.onScreen && r.distance > best.distance && (!far || r.distance > far.distance)) far = r;
    }
    return far ? { grant: best.id, revoke: far.id } : null;
  }

  /** Grants that count against the limit (the edited note's does not). */
  private countedGrants(): number {
    let n = 0;
    for (const id of this.granted) if (!this.requests.get(id)?.force) n++;
    return n;
  }

  private schedule(): void {
    if (this.cancelStep || this.busy || !this.nextGrant()) return;
    this.cancelStep = this.clock.idle(() => this.step(), IDLE_TIMEOUT_MS);
  }

  private step(): void {
    this.cancelStep = null;
    if (this.busy) return;
    const rested = this.clock.now() - this.lastCameraChange;
    if (rested < CAMERA_REST_MS) {
      this.cancelStep = this.clock.after(() => {
        this.cancelStep = null;
        this.schedule();
      }, Math.min(REST_WAIT_MS, CAMERA_REST_MS - rested));
      return;
    }
    const next = this.nextGrant();
    if (!next) return;
    if (next.revoke) this.granted.delete(next.revoke);
    this.granted.add(next.grant);
    this.publish();
    this.schedule();
  }
}
