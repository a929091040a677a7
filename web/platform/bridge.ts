// The page's side of the command bridge to the native shell.
//
// Requests are POSTs to the shell's command scheme carrying the per-run key
// that the shell hands to this page. Replies are JSON, raw bytes, or an
// error text, which rejects the call with that text as a string. Channels
// and events arrive through a receiver the shell calls, in order.

interface NativeIpc {
  readonly key: string;
  readonly endpoint: string;
  receive(handler: (channel: number, message: unknown) => void): void;
}

declare global {
  interface Window {
    __NORVANE_IPC__?: NativeIpc;
  }
}

const CHANNEL_PREFIX = "__CHANNEL__:";

let nextChannelId = 1;
const channels = new Map<number, (message: unknown) => void>();
let receiving = false;

function ipc(): NativeIpc {
  const found = typeof window !== "undefined" ? window.__NORVANE_IPC__ : undefined;
  if (!found) throw "The native shell is not available";
  if (!receiving) {
    receiving = true;
    found.receive((id, message) => channels.get(id)?.(message));
  }
  return found;
}

/** Whether the page runs inside the native shell. */
export function hasNativeBridge(): boolean {
  return typeof window !== "undefined" && !!window.__NORVANE_IPC__;
}

/** A stream of JSON messages from the native side, delivered in order. */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage?: (message: T) => void) {
    this.id = nextChannelId++;
    this.onmessage = onmessage ?? (() => {});
    channels.set(this.id, (m) => this.onmessage(m as T));
  }

  /** Stops delivery; later messages are dropped. */
  close(): void {
    channels.delete(this.id);
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }
}

export interface RawBody {
  body: Uint8Array | ArrayBuffer;
  headers?: Record<string, string>;
}

function isRaw(value: unknown): value is RawBody {
  return (
    typeof value === "object" &&
    value !== null &&
    "body" in value &&
    ((value as RawBody).body instanceof Uint8Array || (value as RawBody).body instanceof ArrayBuffer)
  );
}

/**
 * Calls a native command. `args` is a JSON object of named arguments, or a
 * raw body with headers. Resolves with the JSON result or an ArrayBuffer for
 * raw bytes; rejects with the command's error text.
 */
export async function invoke<T = unknown>(command: string, args?: Record<string, unknown> | RawBody): Promise<T> {
  const { key, endpoint } = ipc();
  const headers: Record<string, string> = { "x-nv-key": key };
  let body: BodyInit;
  if (isRaw(args)) {
    Object.assign(headers, args.headers ?? {});
    headers["content-type"] = "application/octet-stream";
    body = args.body instanceof Uint8Array ? (args.body as Uint8Array<ArrayBuffer>) : args.body;
  } else {
    headers["content-type"] = "application/json";
    body = JSON.stringify(args ?? {});
  }
  let response: Response;
  try {
    response = await fetch(endpoint + encodeURIComponent(command), { method: "POST", headers, body });
  } catch (e) {
    throw `The native shell did not answer ${command}: ${String(e)}`;
  }
  if (response.status === 200) {
    const type = response.headers.get("content-type") ?? "";
    if (type.startsWith("application/json")) return (await response.json()) as T;
    return (await response.arrayBuffer()) as T;
  }
  throw await response.text();
}

export type UnlistenFn = () => Promise<void>;

export interface NativeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

/** Subscribes to a shell event; resolves with the function that ends it. */
export async function listen<T>(event: string, handler: (event: NativeEvent<T>) => void): Promise<UnlistenFn> {
  const channel = new Channel<NativeEvent<T>>(handler);
  const eventId = await invoke<number>("fw:event.listen", { event, label: "main", handler: channel });
  return async () => {
    channel.close();
    await invoke("fw:event.unlisten", { event, eventId });
  };
}
