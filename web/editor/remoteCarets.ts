// Remote carets and selections from the presence channel's awareness, drawn
// through the binding's cursor plugin. Awareness changes are throttled so a
// remote caret never flickers while the local user types.
import { Extension } from "@tiptap/core";
import { yCursorPlugin } from "@tiptap/y-tiptap";
import type { Awareness } from "y-protocols/awareness";
import type { EditorPresence } from "./hostCallbacks";

export const CARET_THROTTLE_MS = 100;
export const TYPING_WINDOW_MS = 100;
export const TYPING_STEP_MS = 30;
export const MAX_POSTPONE_MS = 3000;

type Listener = (...args: unknown[]) => void;

interface ThrottleClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  frame(fn: () => void): void;
}

const realClock: ThrottleClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  frame: (fn) => {
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => fn());
    else setTimeout(fn, 0);
  },
};

/** The presence an editor shows. It may arrive, change or go after the editor is made. */
export class PresenceSource {
  private readonly listeners = new Set<() => void>();
  constructor(private value: EditorPresence | null = null) {}
  get(): EditorPresence | null {
    return this.value;
  }
  set(next: EditorPresence | null): void {
    if (next === this.value) return;
    this.value = next;
    for (const l of [...this.listeners]) l();
  }
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

const NO_STATES: Map<number, Record<string, unknown>> = new Map();

/**
 * An awareness whose "change" events reach listeners throttled: a change
 * involving another client is delivered at most once per 100 ms; while the
 * local user pressed a key in the last 100 ms delivery waits in 30 ms steps,
 * at most 3 seconds after the first postponed event, then on the next frame.
 * The awareness behind it can be swapped (`attach`); without one it has no states.
 */
export class ThrottledAwareness {
  private readonly listeners = new Set<Listener>();
  private lastDelivered = -Infinity;
  private timer: unknown = null;
  private postponedSince: number | null = null;
  private lastKey = -Infinity;
  private readonly onChange: Listener;
  private current: Awareness | null = null;

  constructor(
    inner: Awareness | null,
    private readonly clock: ThrottleClock = realClock,
  ) {
    this.onChange = (change: unknown) => {
      const { added = [], updated = [], removed = [] } = (change ?? {}) as Record<string, number[]>;
      const self = this.current?.clientID;
      const others = [...added, ...updated, ...removed].some((id) => id !== self);
      if (others) this.request();
    };
    this.current = inner;
    inner?.on("change", this.onChange);
  }

  get inner(): Awareness | null {
    return this.current;
  }

  /** Shows another awareness (or none); listeners hear of it at once, so the carets are drawn again. */
  attach(inner: Awareness | null): void {
    if (inner === this.current) return;
    this.current?.off("change", this.onChange);
    this.current = inner;
    inner?.on("change", this.onChange);
    if (this.timer !== null && this.timer !== true) this.clock.clearTimeout(this.timer);
    this.timer = null;
    this.deliver();
  }

  get clientID(): number {
    return this.current?.clientID ?? -1;
  }
  get doc() {
    return this.current?.doc ?? null;
  }
  getStates() {
    return this.current?.getStates() ?? NO_STATES;
  }
  getLocalState() {
    return this.current?.getLocalState() ?? null;
  }
  setLocalState(state: Record<string, unknown> | null) {
    this.current?.setLocalState(state);
  }
  setLocalStateField(field: string, value: unknown) {
    this.current?.setLocalStateField(field, value);
  }
  on(event: string, listener: Listener) {
    if (event === "change") this.listeners.add(listener);
  }
  off(event: string, listener: Listener) {
    if (event === "change") this.listeners.delete(listener);
  }

  /** The local user pressed a key. */
  keyPressed(): void {
    this.lastKey = this.clock.now();
  }

  private deliver(): void {
    this.timer = null;
    this.postponedSince = null;
    this.lastDelivered = this.clock.now();
    for (const l of [...this.listeners]) l();
  }

  private request(): void {
    if (this.timer !== null) return;
    const now = this.clock.now();
    const wait = Math.max(0, this.lastDelivered + CARET_THROTTLE_MS - now);
    this.timer = this.clock.setTimeout(() => this.attempt(), wait);
  }

  private attempt(): void {
    const now = this.clock.now();
    if (now - this.lastKey < TYPING_WINDOW_MS) {
      this.postponedSince ??= now;
      if (now - this.postponedSince < MAX_POSTPONE_MS) {
        this.timer = this.clock.setTimeout(() => this.attempt(), TYPING_STEP_MS);
        return;
      }
      this.timer = true;
      this.clock.frame(() => this.deliver());
      return;
    }
    this.deliver();
  }

  destroy(): void {
    this.current?.off("change", this.onChange);
    this.current = null;
    if (this.timer !== null && this.timer !== true) this.clock.clearTimeout(this.timer);
    this.timer = null;
    this.listeners.clear();
  }
}

type CaretNames = Pick<EditorPresence, "colorFor" | "nameFor">;
const NO_NAMES: CaretNames = { colorFor: () => "#888888", nameFor: () => null };

export function remoteCaretElement(userId: string, presence: CaretNames): HTMLElement {
  const caret = document.createElement("span");
  caret.className = "qv-remote-caret";
  caret.setAttribute("data-user-id", userId);
  caret.style.setProperty("--qv-presence", presence.colorFor(userId));
  const label = document.createElement("span");
  label.className = "qv-remote-caret-label";
  label.contentEditable = "false";
  label.textContent = presence.nameFor(userId) || "Someone";
  caret.append(document.createTextNode("\u2060"), label, document.createTextNode("\u2060"));
  return caret;
}

const userIdOf = (user: Record<string, unknown>): string => (typeof user.userId === "string" ? user.userId : "");

/** Other people's carets from a presence source; a presence arriving or changing later is taken in place. */
export const RemoteCarets = Extension.create<{ presence: PresenceSource | null }>({
  name: "remoteCarets",
  addOptions: () => ({ presence: null }),
  addProseMirrorPlugins() {
    const source = this.options.presence;
    if (!source) return [];
    const names = (): CaretNames => source.get() ?? NO_NAMES;
    const throttled = new ThrottledAwareness(source.get()?.awareness ?? null);
    const stopSource = source.subscribe(() => throttled.attach(source.get()?.awareness ?? null));
    const plugin = yCursorPlugin(throttled as unknown as Awareness, {
      cursorBuilder: (user) => remoteCaretElement(userIdOf(user), names()),
      selectionBuilder: (user) => {
        const userId = userIdOf(user);
        return { class: "qv-remote-selection", "data-user-id": userId, style: `--qv-presence: ${names().colorFor(userId)}` };
      },
    });
    const spec = plugin.spec;
    const originalView = spec.view;
    spec.view = (view) => {
      const inner = originalView?.(view);
      const onKey = () => throttled.keyPressed();
      view.dom.addEventListener("keydown", onKey, true);
      return {
        update: (v, prev) => inner?.update?.(v, prev),
        destroy: () => {
          stopSource();
          view.dom.removeEventListener("keydown", onKey, true);
          inner?.destroy?.();
          throttled.destroy();
        },
      };
    };
    return [plugin];
  },
});
