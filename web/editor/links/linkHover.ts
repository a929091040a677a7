// Hover mode of the link toolbar: a link the pointer rests on for a while
// shows the toolbar; it hides a little after the pointer has left both the
// link and the toolbar (so the pointer can travel from one to the other).

export const HOVER_SHOW_MS = 400;
export const HOVER_HIDE_MS = 250;

export interface LinkHoverTimers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realTimers: LinkHoverTimers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export class LinkHover<T> {
  private shown: T | null = null;
  private candidate: T | null = null;
  private overLink = false;
  private overToolbar = false;
  private timer: unknown = null;

  constructor(
    private readonly onChange: (target: T | null) => void,
    private readonly same: (a: T, b: T) => boolean = Object.is,
    private readonly timers: LinkHoverTimers = realTimers,
  ) {}

  get current(): T | null {
    return this.shown;
  }

  /** The pointer entered a link. */
  enterLink(target: T): void {
    if (this.overLink && this.candidate && this.same(this.candidate, target)) return;
    this.overLink = true;
    this.candidate = target;
    this.stop();
    if (this.shown && this.same(this.shown, target)) return;
    this.timer = this.timers.set(() => {
      this.timer = null;
      if (this.overLink && this.candidate) this.show(this.candidate);
    }, HOVER_SHOW_MS);
  }

  leaveLink(): void {
    this.overLink = false;
    this.candidate = null;
    this.scheduleHide();
  }

  enterToolbar(): void {
    this.overToolbar = true;
    if (this.shown) this.stop();
  }

  leaveToolbar(): void {
    this.overToolbar = false;
    this.scheduleHide();
  }

  /** Hide at once (a click, typing, the document changed under the link). */
  reset(): void {
    this.stop();
    this.overLink = false;
    this.overToolbar = false;
    this.candidate = null;
    this.show(null);
  }

  dispose(): void {
    this.stop();
  }

  private scheduleHide(): void {
    this.stop();
    if (!this.shown) return;
    this.timer = this.timers.set(() => {
      this.timer = null;
      if (!this.overLink && !this.overToolbar) this.show(null);
    }, HOVER_HIDE_MS);
  }

  private stop(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }

  private show(target: T | null): void {
    if (target === this.shown) return;
    this.shown = target;
    this.onChange(target);
  }
}

/** Devices whose main pointer is precise (a mouse or a touchpad). */
export function hasFinePointer(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(pointer: fine)").matches;
}
