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

/**
 * An awareness whose "change" events reach listeners throttled: a change
 * involving another client is delivered at most once per 100 ms; while the
 * local user pressed a key in the last 100 ms delivery waits in 30 ms steps,
 * at most 3 seconds after the first postponed event, then on the next frame.
 */
export class ThrottledAwareness {
  private readonly listeners = new Set<Listener>();
  private lastDelivered = -Infinity;
  private timer: unknown = null;
  private postponedSince: number | null = null;
  private lastKey = -Infinity;
  private readonly onChange: Listener;

  constructor(
    readonly inner: Awareness,
    private readonly clock: ThrottleClock = realClock,
  ) {
    this.onChange = (change: unknown) => {
      const { added = [], updated = [], removed = [] } = (change ?? {}) as Record<string, number[]>;
      const others = [...added, ...updated, ...removed].some((id) => id !== inner.clientID);
      if (others) this.request();
    };
    inner.on("change", this.onChange);
  }

  get clientID(): number {
    return this.inner.clientID;
  }
  get doc() {
    return this.inner.doc;
  }
  getStates() {
    return this.inner.getStates();
  }
  getLocalState() {
    return this.inner.getLocalState();
  }
  setLocalState(state: Record<string, unknown> | null) {
    this.inner.setLocalState(state);
  }
  setLocalStateField(field: string, value: unknown) {
    this.inner.setLocalStateField(field, value);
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
    this.inner.off("change", this.onChange);
    if (this.timer !== null && this.timer !== true) this.clock.clearTimeout(this.timer);
    this.timer = null;
    this.listeners.clear();
  }
}

export function remoteCaretElement(userId: string, presence: EditorPresence): HTMLElement {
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

export const RemoteCarets = Extension.create<{ presence: EditorPresence | null }>({
  name: "remoteCarets",
  addOptions: () => ({ presence: null }),
  addProseMirrorPlugins() {
    const presence = this.options.presence;
    if (!presence) return [];
    const throttled = new ThrottledAwareness(presence.awareness);
    const plugin = yCursorPlugin(throttled as unknown as Awareness, {
      cursorBuilder: (user) => remoteCaretElement(userIdOf(user), presence),
      selectionBuilder: (user) => {
        const userId = userIdOf(user);
        return { class: "qv-remote-selection", "data-user-id": userId, style: `--qv-presence: ${presence.colorFor(userId)}` };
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
          view.dom.removeEventListener("keydown", onKey, true);
          inner?.destroy?.();
          throttled.destroy();
        },
      };
    };
    return [plugin];
  },
});
