import { describe, expect, it, vi } from "vitest";
import { createDesktopPlatform, type NativeBridge } from "@/platform/desktop";
import { droppedFileType } from "@/platform/file-types";

type Answer = (args: unknown) => unknown;

/** A bridge whose commands answer from `answers` and whose events the test emits. */
function rig(answers: Record<string, Answer> = {}) {
  const calls: { command: string; args: unknown }[] = [];
  const handlers = new Map<string, Set<(e: { event: string; id: number; payload: unknown }) => void>>();
  const unlistened: string[] = [];
  const channels: { onmessage: (m: unknown) => void; closed: boolean }[] = [];
  let releaseListen: () => void = () => {};
  let listenGate: Promise<void> = Promise.resolve();
  const bridge: NativeBridge = {
    async invoke<T>(command: string, args?: unknown) {
      calls.push({ command, args });
      const answer = answers[command];
      return (answer ? await answer(args) : null) as T;
    },
    async listen<T>(event: string, handler: (e: { event: string; id: number; payload: T }) => void) {
      await listenGate;
      const set = handlers.get(event) ?? new Set();
      handlers.set(event, set);
      const h = handler as (e: { event: string; id: number; payload: unknown }) => void;
      set.add(h);
      return async () => {
        set.delete(h);
        unlistened.push(event);
      };
    },
    channel<T>(onmessage: (m: T) => void) {
      const ch = { onmessage: onmessage as (m: unknown) => void, closed: false };
      channels.push(ch);
      return { close: () => void (ch.closed = true), toJSON: () => `__CHANNEL__:${channels.length}` };
    },
  };
  return {
    bridge,
    calls,
    channels,
    unlistened,
    commands: () => calls.map((c) => c.command),
    emit(event: string, payload: unknown = null) {
      for (const h of handlers.get(event) ?? []) h({ event, id: 1, payload });
    },
    holdListening() {
      listenGate = new Promise((r) => (releaseListen = r));
    },
    releaseListening: () => releaseListen(),
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const failWith = (text: string): Answer => () => Promise.reject(text);

describe("desktop platform", () => {
  it("token store: null when none is stored, and the keyring's texts", async () => {
    let stored: string | null = null;
    const r = rig({
      token_get: () => stored,
      token_set: (a) => void (stored = (a as { token: string }).token),
      token_clear: failWith("credential store: broken"),
    });
    const p = createDesktopPlatform(r.bridge);
    await expect(p.tokenStore.get()).resolves.toBeNull();
    await p.tokenStore.set("tøken");
    await expect(p.tokenStore.get()).resolves.toBe("tøken");
    await expect(p.tokenStore.clear()).rejects.toBe("credential store: broken");
  });

  it("openExternal checks the address before any command", async () => {
    const r = rig({ open_external: (a) => ((a as { url: string }).url.includes("fail") ? Promise.reject("no handler") : null) });
    const p = createDesktopPlatform(r.bridge);
    const cases: [string, string | null][] = [
      ["http://example.com/", "Links that start with http: are not opened"],
      ["ftp://example.com/", "Links that start with ftp: are not opened"],
      ["javascript:alert(1)", "Links that start with javascript: are not opened"],
      ["example.com", "Not a valid link"],
      ["", "Not a valid link"],
      ["https://example.com/a b", null],
      ["HTTPS://Example.com/", null],
      ["mailto:someone@example.com", null],
      ["https://fail.example/", "no handler"],
    ];
    for (const [url, error] of cases) {
      const before = r.calls.length;
      const outcome = await p.openExternal(url).then(() => null, (e: unknown) => e);
      expect(outcome, url).toBe(error);
      const sent = r.calls.slice(before);
      if (error && !error.startsWith("no handler")) expect(sent, url).toEqual([]);
      else expect(sent, url).toEqual([{ command: "open_external", args: { url } }]);
    }
  });

  it("saveFile sends the raw bytes with the encoded name, and answers false on a cancel", async () => {
    const answers: Record<string, Answer> = { save_file: () => false };
    const r = rig(answers);
    const p = createDesktopPlatform(r.bridge);
    await expect(p.saveFile("../Notes é/100%.md", new Blob(["hi"]))).resolves.toBe(false);
    const args = r.calls.at(-1)?.args as { body: Uint8Array; headers: Record<string, string> };
    expect([...args.body]).toEqual([104, 105]);
    expect(args.headers).toEqual({ "x-file-name": "..%2FNotes%20%C3%A9%2F100%25.md" });
    answers.save_file = failWith("No space left on device");
    await expect(p.saveFile("a", new Blob([]))).rejects.toBe("No space left on device");
  });

  it("close request: runs pause and close callbacks together, then close_ready, whatever they did", async () => {
    const r = rig({ close_ready: failWith("gone") });
    const p = createDesktopPlatform(r.bridge);
    await flush();
    const started: string[] = [];
    let finishFlush!: () => void;
    p.onPause(() => void started.push("pause"));
    p.onCloseRequested(() => {
      started.push("flush");
      return new Promise<void>((res) => (finishFlush = res));
    });
    p.onCloseRequested(() => {
      started.push("throws");
      throw new Error("boom");
    });
    const dropped = vi.fn();
    p.onCloseRequested(dropped)();
    await flush();

    r.emit("qv://close-requested");
    expect(started.sort()).toEqual(["flush", "pause", "throws"]);
    await flush();
    expect(r.commands()).not.toContain("close_ready");
    finishFlush();
    await flush();
    expect(r.commands().filter((c) => c === "close_ready")).toHaveLength(1);
    expect(dropped).not.toHaveBeenCalled();
  });

  it("close request: a callback that never settles keeps close_ready from being sent", async () => {
    const r = rig();
    const p = createDesktopPlatform(r.bridge);
    await flush();
    p.onPause(() => new Promise(() => {}));
    r.emit("qv://close-requested");
    await flush();
    expect(r.commands()).not.toContain("close_ready");
  });

  it("onPause follows the event until unsubscribed, also before the listening is in place", async () => {
    const r = rig();
    const p = createDesktopPlatform(r.bridge);
    const seen = vi.fn();
    const stop = p.onPause(seen);
    await flush();
    r.emit("qv://pause");
    expect(seen).toHaveBeenCalledTimes(1);
    stop();
    stop();
    await flush();
    r.emit("qv://pause");
    expect(seen).toHaveBeenCalledTimes(1);
    expect(r.unlistened).toEqual(["qv://pause"]);

    r.holdListening();
    const early = vi.fn();
    const stopEarly = p.onPause(early);
    stopEarly();
    r.releaseListening();
    await flush();
    r.emit("qv://pause");
    expect(early).not.toHaveBeenCalled();
    expect(r.unlistened).toEqual(["qv://pause", "qv://pause"]);
  });

  it("onFileDrop reads nothing until asked, then each file in order, leaving out the ones that fail", async () => {
    const contents: Record<string, string> = { "1-0": "png!", "1-2": "text" };
    const r = rig({
      dropped_file_read: (a) => {
        const id = (a as { id: string }).id;
        return id in contents ? new TextEncoder().encode(contents[id]).buffer : Promise.reject("The file is gone");
      },
    });
    const p = createDesktopPlatform(r.bridge);
    const drops = vi.fn();
    p.onFileDrop(drops);
    await flush();
    r.emit("norvane://file-drop", {
      x: 12,
      y: 34.5,
      files: [
        { id: "1-0", name: "Shot.PNG", size: 4 },
        { id: "1-1", name: "gone.jpg", size: 9 },
        { id: "1-2", name: "notes", size: 4 },
      ],
    });
    await vi.waitFor(() => expect(drops).toHaveBeenCalledTimes(1));
    const drop = drops.mock.calls[0][0] as { x: number; y: number; names: string[]; read(): Promise<File[]> };
    expect([drop.x, drop.y, drop.names]).toEqual([12, 34.5, ["Shot.PNG", "gone.jpg", "notes"]]);
    expect(r.commands()).not.toContain("dropped_file_read");
    const files = await drop.read();
    expect(files.map((f) => [f.name, f.type, f.size])).toEqual([
      ["Shot.PNG", "image/png", 4],
      ["notes", "application/octet-stream", 4],
    ]);
    expect(await files[1].text()).toBe("text");

    r.emit("norvane://file-drop", { x: 0, y: 0, files: [{ id: "2-0", name: "x.gif", size: 1 }] });
    await vi.waitFor(() => expect(drops).toHaveBeenCalledTimes(2));
    expect(await (drops.mock.calls[1][0] as { read(): Promise<File[]> }).read()).toEqual([]);
  });

  it("dropped file types", () => {
    const cases: [string, string][] = [
      ["a.png", "image/png"],
      ["PHOTO.JPG", "image/jpeg"],
      ["b.jpeg", "image/jpeg"],
      ["c.gif", "image/gif"],
      ["d.WebP", "image/webp"],
      ["e.avif", "image/avif"],
      ["archive.png.zip", "application/octet-stream"],
      ["notes.txt", "application/octet-stream"],
      ["Makefile", "application/octet-stream"],
      ["trailing.", "application/octet-stream"],
    ];
    for (const [name, type] of cases) expect(droppedFileType(name), name).toBe(type);
  });

  it("window operations never reject; focus only after the window showed", async () => {
    const answers: Record<string, Answer> = { "fw:window.show": failWith("no window") };
    const r = rig(answers);
    const p = createDesktopPlatform(r.bridge);
    r.calls.length = 0;
    answers["fw:window.set_theme"] = failWith("x");
    answers["fw:window.minimize"] = failWith("x");
    await expect(p.setStatusBar("dark")).resolves.toBeUndefined();
    await expect(p.minimize()).resolves.toBeUndefined();
    await expect(p.hideSplash()).resolves.toBeUndefined();
    expect(r.commands().filter((c) => c.startsWith("fw:window"))).toEqual([
      "fw:window.set_theme",
      "fw:window.minimize",
      "fw:window.show",
    ]);
    expect(r.calls[0].args).toEqual({ label: "main", theme: "dark" });
    delete answers["fw:window.show"];
    await p.hideSplash();
    expect(r.commands().slice(-2)).toEqual(["fw:window.show", "fw:window.set_focus"]);
  });

  it("updates: check answers null or the offer; install passes progress in order", async () => {
    const r = rig({
      update_check: () => ({ version: "0.14.0", notes: "", canInstall: true }),
      update_install: () => Promise.reject("There is no update to install. Check for updates first."),
    });
    const p = createDesktopPlatform(r.bridge);
    await expect(p.updates.check()).resolves.toEqual({ version: "0.14.0", notes: "", canInstall: true });
    const progress = vi.fn();
    const install = p.updates.install(progress);
    r.channels[0].onmessage({ downloaded: 10, total: 100 });
    r.channels[0].onmessage({ downloaded: 100, total: 100 });
    await expect(install).rejects.toBe("There is no update to install. Check for updates first.");
    expect(progress.mock.calls).toEqual([[{ downloaded: 10, total: 100 }], [{ downloaded: 100, total: 100 }]]);
    expect(r.calls.find((c) => c.command === "update_install")?.args).toEqual({ onProgress: expect.anything() });
  });
});

describe("browser sign-in", () => {
  it("opens the built address and resolves with the callback's parameters", async () => {
    const r = rig({ oauth_loopback_start: () => ({ port: 4321 }) });
    const p = createDesktopPlatform(r.bridge);
    const { result } = p.signInInBrowser((ret) => `https://server.example/auth?redirect=${encodeURIComponent(ret)}`);
    await flush();
    expect(r.calls.at(-1)).toEqual({
      command: "open_external",
      args: { url: "https://server.example/auth?redirect=http%3A%2F%2F127.0.0.1%3A4321%2Fcallback" },
    });
    r.channels[0].onmessage("code=abc&state=xyz");
    await expect(result).resolves.toEqual({ code: "abc", state: "xyz" });
    expect(r.channels[0].closed).toBe(true);
  });

  it("a cancel before the port arrived resolves null and cancels the listener once it started", async () => {
    let givePort!: (v: { port: number }) => void;
    const r = rig({ oauth_loopback_start: () => new Promise((res) => (givePort = res)) });
    const p = createDesktopPlatform(r.bridge);
    const flow = p.signInInBrowser((ret) => ret);
    await flush();
    flow.cancel();
    await expect(flow.result).resolves.toBeNull();
    expect(r.commands()).not.toContain("oauth_loopback_cancel");
    givePort({ port: 1 });
    await flush();
    expect(r.commands()).toContain("oauth_loopback_cancel");
    expect(r.commands()).not.toContain("open_external");
  });

  it("a plain-http server address is refused by the native check and cancels the listener", async () => {
    const r = rig({
      oauth_loopback_start: () => ({ port: 9 }),
      open_external: failWith("Links that start with http: are not opened"),
    });
    const p = createDesktopPlatform(r.bridge);
    const flow = p.signInInBrowser((ret) => `http://server.lan/auth?r=${ret}`);
    await expect(flow.result).rejects.toBe("Links that start with http: are not opened");
    expect(r.commands()).toContain("oauth_loopback_cancel");
  });
});
