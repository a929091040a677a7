// @vitest-environment happy-dom
import { describe, expect, test } from "vitest";
import * as Y from "yjs";
import { Awareness } from "y-protocols/awareness";
import { absolutePositionToRelativePosition, ySyncPluginKey } from "@tiptap/y-tiptap";
import { PresenceSource, ThrottledAwareness, remoteCaretElement } from "./remoteCarets";
import { editorsDestroyedAfterEach } from "./testing/harness";

const make = editorsDestroyedAfterEach();

function fakeClock() {
  let now = 0;
  const timers: { at: number; fn: () => void }[] = [];
  const frames: (() => void)[] = [];
  return {
    now: () => now,
    setTimeout: (fn: () => void, ms: number) => {
      const t = { at: now + ms, fn };
      timers.push(t);
      return t;
    },
    clearTimeout: (h: unknown) => {
      const i = timers.indexOf(h as (typeof timers)[number]);
      if (i >= 0) timers.splice(i, 1);
    },
    frame: (fn: () => void) => frames.push(fn),
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        const next = timers[0];
        if (!next || next.at > end) break;
        timers.shift();
        now = next.at;
        next.fn();
      }
      now = end;
    },
    flushFrames: () => frames.splice(0).forEach((f) => f()),
  };
}

function setup() {
  const local = new Awareness(new Y.Doc());
  const clock = fakeClock();
  const throttled = new ThrottledAwareness(local, clock);
  let delivered = 0;
  throttled.on("change", () => delivered++);
  const remoteChange = () => local.emit("change", [{ added: [], updated: [local.clientID + 1], removed: [] }, "remote"]);
  return { local, clock, throttled, remoteChange, count: () => delivered };
}

describe("remote caret drawing", () => {
  test("remote changes are drawn at most once per 100 ms; local-only changes not at all", () => {
    const s = setup();
    s.local.setLocalStateField("cursor", { anchor: 1 });
    s.clock.advance(200);
    expect(s.count()).toBe(0);
    s.remoteChange();
    s.clock.advance(0);
    expect(s.count()).toBe(1);
    s.remoteChange();
    s.remoteChange();
    s.clock.advance(50);
    expect(s.count()).toBe(1);
    s.clock.advance(50);
    expect(s.count()).toBe(2);
  });

  test("while the local user types, drawing waits, at most 3 seconds, then on the next frame", () => {
    const s = setup();
    s.remoteChange();
    const typeFor = (ms: number) => {
      for (let t = 0; t < ms; t += 50) {
        s.throttled.keyPressed();
        s.clock.advance(50);
      }
    };
    s.throttled.keyPressed();
    typeFor(2900);
    expect(s.count()).toBe(0);
    typeFor(200);
    expect(s.count()).toBe(0);
    s.clock.flushFrames();
    expect(s.count()).toBe(1);
  });

  test("a caret carries the user's colour and name, or Someone", () => {
    const presence = { awareness: null as never, colorFor: (id: string) => `c-${id}`, nameFor: (id: string) => (id === "u1" ? "Ada" : null) };
    const caret = remoteCaretElement("u1", presence);
    expect(caret.className).toBe("qv-remote-caret");
    expect(caret.getAttribute("data-user-id")).toBe("u1");
    expect(caret.style.getPropertyValue("--qv-presence")).toBe("c-u1");
    expect(caret.textContent).toBe("\u2060Ada\u2060");
    expect(remoteCaretElement("u2", presence).querySelector(".qv-remote-caret-label")!.textContent).toBe("Someone");
  });
});

describe("presence that arrives or changes after the editor is made", () => {
  // Another person's caret in the awareness, at the editor's position `at`.
  function withRemoteCaret(t: ReturnType<typeof make>, at: number, name: string, client: number): Awareness {
    const awareness = new Awareness(t.doc);
    const { binding, type } = ySyncPluginKey.getState(t.editor.state)!;
    const rel = Y.relativePositionToJSON(absolutePositionToRelativePosition(at, type, binding.mapping));
    awareness.states.set(client, { user: { name, color: "#112233", userId: name }, cursor: { anchor: rel, head: rel } });
    return awareness;
  }
  const presenceOf = (awareness: Awareness) => ({ awareness, colorFor: () => "#112233", nameFor: (id: string) => id });
  // The cursor plugin applies awareness news on a zero-delay timer.
  const carets = async (t: ReturnType<typeof make>) => {
    await new Promise((r) => setTimeout(r, 0));
    return [...t.editor.view.dom.querySelectorAll(".qv-remote-caret-label")].map((l) => l.textContent);
  };

  test("the same editor draws the carets of a late presence, follows a new one, and drops them when it goes", async () => {
    const source = new PresenceSource(null);
    const t = make("p: hello|", { presence: source });
    const view = t.editor.view;
    expect(await carets(t)).toEqual([]);

    source.set(presenceOf(withRemoteCaret(t, 3, "Ada", 1)));
    expect(await carets(t)).toEqual(["Ada"]);
    expect(t.editor.view).toBe(view);

    source.set(presenceOf(withRemoteCaret(t, 4, "Grace", 2)));
    expect(await carets(t)).toEqual(["Grace"]);

    source.set(null);
    expect(await carets(t)).toEqual([]);
    expect(t.outline()).toBe("p: hello|");
  });
});
