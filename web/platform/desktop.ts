// The desktop platform object: every service of the native shell as a
// command or an event of the bridge, and the page's side of the close
// handshake.
import { Channel, invoke, listen, type NativeEvent, type RawBody, type UnlistenFn } from "@/platform/bridge";
import { droppedFileType } from "@/platform/file-types";
import type {
  BrowserSignIn,
  FileDrop,
  InstallProgress,
  Platform,
  StorageConnection,
  Unsubscribe,
  UpdateInfo,
} from "@/platform/types";
import { windowOps } from "@/platform/window";

/** What the platform needs of the bridge (tests pass a fake). */
export interface NativeBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown> | RawBody): Promise<T>;
  listen<T>(event: string, handler: (event: NativeEvent<T>) => void): Promise<UnlistenFn>;
  channel<T>(onmessage: (message: T) => void): { close(): void; toJSON(): string };
}

const nativeBridge: NativeBridge = {
  invoke,
  listen,
  channel: <T>(onmessage: (message: T) => void) => new Channel<T>(onmessage),
};

interface DropPayload {
  x: number;
  y: number;
  files: { id: string; name: string; size: number }[];
}

const ignore = () => {};

/** Runs `fn` now and settles with its outcome, sync throws included. */
function settle(fn: () => unknown): Promise<unknown> {
  return new Promise((resolve) => resolve(fn()));
}

function queryParams(query: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of new URLSearchParams(query.startsWith("?") ? query.slice(1) : query)) out[k] = v;
  return out;
}

export function createDesktopPlatform(bridge: NativeBridge = nativeBridge): Platform {
  const pauseCallbacks = new Set<() => unknown>();
  const closeCallbacks = new Set<() => unknown>();
  const win = windowOps((command, args) => bridge.invoke(command, args));

  /**
   * Listens to a shell event until the returned function is called, which
   * may be before the listening is in place: it then ends as soon as it is.
   */
  function subscribe<T>(event: string, handler: (payload: T) => void): Unsubscribe {
    let active = true;
    let unlisten: UnlistenFn | null = null;
    bridge
      .listen<T>(event, (e) => {
        if (active) handler(e.payload);
      })
      .then(
        (fn) => {
          if (active) unlisten = fn;
          else void fn().catch(ignore);
        },
        (err: unknown) => console.warn(`could not listen to ${event}`, err),
      );
    return () => {
      if (!active) return;
      active = false;
      if (unlisten) void unlisten().catch(ignore);
    };
  }

  // The close handshake: every pause and close callback at once, then tell
  // the shell that the page is done, however they ended.
  subscribe<null>("qv://close-requested", () => {
    const running = [...pauseCallbacks, ...closeCallbacks].map(settle);
    void Promise.allSettled(running).then(() => bridge.invoke("close_ready").catch(ignore));
  });

  // The keyring is asked once: every server request needs the token, and each
  // question blocks the shell's main thread on the Secret Service. Setting and
  // clearing go through here, so the copy stays true; a failed read is not kept.
  let token: Promise<string | null> | null = null;
  const platform: Platform = {
    kind: "desktop",

    tokenStore: {
      get: () => {
        const read = (token ??= bridge.invoke<string | null>("token_get").then((v) => v ?? null));
        read.catch(() => {
          if (token === read) token = null;
        });
        return read;
      },
      set: async (value) => {
        token = null;
        await bridge.invoke("token_set", { token: value });
        token = Promise.resolve(value);
      },
      clear: async () => {
        token = null;
        await bridge.invoke("token_clear");
        token = Promise.resolve(null);
      },
    },

    aiKeyStore: {
      get: async () => (await bridge.invoke<string | null>("ai_key_get")) ?? null,
      set: async (key) => void (await bridge.invoke("ai_key_set", { key })),
      clear: async () => void (await bridge.invoke("ai_key_clear")),
    },

    onPause(callback) {
      pauseCallbacks.add(callback);
      const stop = subscribe<null>("qv://pause", () => void settle(callback).catch(ignore));
      return () => {
        pauseCallbacks.delete(callback);
        stop();
      };
    },

    onCloseRequested(callback) {
      closeCallbacks.add(callback);
      return () => void closeCallbacks.delete(callback);
    },

    async openExternal(address) {
      let url: URL;
      try {
        url = new URL(address);
      } catch {
        throw "Not a valid link";
      }
      if (url.protocol !== "https:" && url.protocol !== "mailto:") throw `Links that start with ${url.protocol} are not opened`;
      await bridge.invoke("open_external", { url: address });
    },

    async saveFile(name, blob) {
      const body = new Uint8Array(await blob.arrayBuffer());
      return (await bridge.invoke<boolean>("save_file", { body, headers: { "x-file-name": encodeURIComponent(name) } })) !== false;
    },

    setStatusBar: (theme) => win.setTheme(theme).catch(ignore),
    hideSplash: () => win.show().then(win.focus).catch(ignore),
    minimize: () => win.minimize().catch(ignore),

    storage: () => bridge.invoke<StorageConnection>("storage_connection"),

    updates: {
      check: async () => (await bridge.invoke<UpdateInfo | null>("update_check")) ?? null,
      async install(onProgress) {
        const channel = bridge.channel<InstallProgress>((p) => onProgress(p));
        try {
          await bridge.invoke("update_install", { onProgress: channel });
        } catch (err) {
          channel.close();
          throw err;
        }
      },
    },

    signInInBrowser(buildUrl): BrowserSignIn {
      let cancelled = false;
      let started = false;
      let settled = false;
      let resolveResult!: (value: Record<string, string> | null) => void;
      let rejectResult!: (err: unknown) => void;
      const result = new Promise<Record<string, string> | null>((res, rej) => {
        resolveResult = res;
        rejectResult = rej;
      });
      const channel = bridge.channel<string | null>((message) =>
        finish(() => resolveResult(typeof message === "string" ? queryParams(message) : null)),
      );
      function finish(complete: () => void) {
        if (settled) return;
        settled = true;
        channel.close();
        complete();
      }
      const cancelListener = () => void bridge.invoke("oauth_loopback_cancel").catch(ignore);

      void (async () => {
        try {
          const { port } = await bridge.invoke<{ port: number }>("oauth_loopback_start", { onResult: channel });
          started = true;
          if (cancelled) {
            cancelListener();
            finish(() => resolveResult(null));
            return;
          }
          await bridge.invoke("open_external", { url: buildUrl(`http://127.0.0.1:${port}/callback`) });
        } catch (err) {
          cancelListener();
          finish(() => rejectResult(err));
        }
      })();

      return {
        result,
        cancel() {
          cancelled = true;
          if (started) cancelListener();
          finish(() => resolveResult(null));
        },
      };
    },

    onFileDrop(callback) {
      let active = true;
      const stop = subscribe<DropPayload>("norvane://file-drop", (payload) => {
        const entries = payload.files ?? [];
        if (!active || entries.length === 0) return;
        const read = async () => {
          const files: File[] = [];
          for (const entry of entries) {
            try {
              const bytes = await bridge.invoke<ArrayBuffer>("dropped_file_read", { id: entry.id });
              files.push(new File([bytes], entry.name, { type: droppedFileType(entry.name) }));
            } catch {
              // A file that cannot be read is left out.
            }
          }
          return files;
        };
        callback({ x: payload.x, y: payload.y, names: entries.map((e) => e.name), read } satisfies FileDrop);
      });
      return () => {
        active = false;
        stop();
      };
    },

    async pickFolder() {
      const picked = await bridge.invoke<{ files: { id: string; path: string; size: number }[] } | null>("pick_folder");
      if (!picked) return null;
      return picked.files.map(({ id, path, size }) => ({
        path,
        size,
        read: async () => new Uint8Array(await bridge.invoke<ArrayBuffer>("picked_file_read", { id })),
      }));
    },

    isOnline: () => (typeof navigator === "undefined" ? true : navigator.onLine),

    onNetworkChange(callback) {
      if (typeof window === "undefined") return ignore;
      const online = () => callback(true);
      const offline = () => callback(false);
      window.addEventListener("online", online);
      window.addEventListener("offline", offline);
      return () => {
        window.removeEventListener("online", online);
        window.removeEventListener("offline", offline);
      };
    },

    onShare: () => ignore,
    onBackButton: () => ignore,
    onKeyboard: () => ignore,
  };
  return platform;
}
