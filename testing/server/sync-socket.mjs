// The synchronisation socket at "/api/sync": a `ws` server whose connections
// the Hocuspocus server handles. The Hocuspocus server sends no Ping, so this
// layer pings every 10 s and takes the client's Pong itself (handed on, a
// one-byte frame would close the socket).
import { WebSocketServer } from "ws";
import { Hocuspocus } from "@hocuspocus/server";
import * as Y from "yjs";

export const MAX_FRAME_BYTES = 8388608;
export const PING_MS = 10000;
const PING = Buffer.from([9]);
const PONG = 10;
const LOAD_ORIGIN = Symbol("load");

const NAME = /^ws:([^:\s]+):([^:\s]+)(?::([^:\s]+))?$/;

/** Refuses a document inside the handshake with a reason the client reads. */
function refuse(reason) {
  return Object.assign(new Error(reason), { reason });
}

/**
 * @param {{
 *   nextTime(): string,
 *   resolveTicket(ticket: string): string | null,
 *   roleOf(workspaceId: string, userId: string): string | null,
 *   isSuspended(userId: string): boolean,
 *   onStored?(name: string, state: Uint8Array): void,
 *   onDropped?(name: string): void,
 * }} deps
 */
export function startSyncSocket(deps) {
  /** name -> {state, updatedAt} */
  const stored = new Map();
  const sealed = new Set();
  /** @type {Map<import("ws").WebSocket, { userId: string | null, workspaces: Set<string>, ping: NodeJS.Timeout }>} */
  const sockets = new Map();
  let silent = false;

  const hocuspocus = new Hocuspocus({
    quiet: true,
    debounce: 0,
    async onAuthenticate({ token, documentName, connectionConfig, context }) {
      const userId = deps.resolveTicket(token);
      if (!userId) throw refuse("invalid-ticket");
      const m = NAME.exec(documentName);
      if (!m) throw refuse("permission-denied");
      const [, workspaceId, kind, id] = m;
      if (deps.isSuspended(userId)) throw refuse("suspended");
      const role = deps.roleOf(workspaceId, userId);
      if (!role) throw refuse("permission-denied");
      if (sealed.has(documentName)) throw refuse("SEALED");
      if (kind === "user" && id !== userId) throw refuse("permission-denied");
      if (role === "viewer" && !(kind === "user" && id === userId)) connectionConfig.readOnly = true;
      const meta = context.socket && sockets.get(context.socket);
      if (meta) {
        meta.userId = userId;
        meta.workspaces.add(workspaceId);
      }
      return { userId, workspaceId };
    },
    async onLoadDocument({ document, documentName }) {
      const s = stored.get(documentName);
      if (s) Y.applyUpdate(document, s.state, LOAD_ORIGIN);
      return document;
    },
    async onChange({ document, documentName, transactionOrigin }) {
      if (transactionOrigin === LOAD_ORIGIN) return;
      const state = Y.encodeStateAsUpdate(document);
      stored.set(documentName, { state, updatedAt: deps.nextTime() });
      deps.onStored?.(documentName, state);
    },
  });

  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });
  wss.on("connection", (ws, req) => {
    const headers = new Headers();
    for (const [k, v] of Object.entries(req.headers)) if (typeof v === "string") headers.set(k, v);
    const request = new Request(`https://127.0.0.1${req.url ?? "/api/sync"}`, { headers });
    const ping = setInterval(() => {
      if (!silent && ws.readyState === ws.OPEN) ws.send(PING);
    }, PING_MS);
    sockets.set(ws, { userId: null, workspaces: new Set(), ping });
    const client = hocuspocus.handleConnection(ws, request, { socket: ws });
    ws.on("message", (data, isBinary) => {
      const bytes = data instanceof Buffer ? data : Buffer.from(/** @type {ArrayBuffer} */ (data));
      if (bytes.length === 1 && bytes[0] === PONG) {
        client.lastMessageReceivedAt = Date.now();
        return;
      }
      if (!isBinary) return;
      client.handleMessage(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
    });
    ws.on("close", (code, reason) => {
      clearInterval(ping);
      sockets.delete(ws);
      client.handleClose({ code, reason: reason.toString() });
    });
    ws.on("error", () => ws.terminate());
  });

  return {
    handleUpgrade(req, socket, head) {
      wss.handleUpgrade(req, socket, head, (ws) => wss.emit("connection", ws, req));
    },
    /** Documents under a prefix with the time of their last change, oldest first. */
    changedDocs(prefix) {
      return [...stored.entries()]
        .filter(([name]) => name.startsWith(prefix))
        .map(([name, s]) => ({ name, updatedAt: s.updatedAt }))
        .sort((a, b) => (a.updatedAt < b.updatedAt ? -1 : a.updatedAt > b.updatedAt ? 1 : 0));
    },
    docState(name) {
      const live = hocuspocus.documents.get(name);
      if (live) return Y.encodeStateAsUpdate(live);
      return stored.get(name)?.state ?? null;
    },
    membershipChanged(workspaceId, userId) {
      for (const [ws, meta] of sockets) if (meta.userId === userId && meta.workspaces.has(workspaceId)) ws.close(4001, "membership-changed");
    },
    /** Sends a stateless message to every open connection of a document. */
    stateless(name, payload) {
      hocuspocus.documents.get(name)?.broadcastStateless(payload);
    },
    /** Refuses the plain name from now on and drops the stored copy. */
    seal(name) {
      sealed.add(name);
      // Open connections close with the reason the program reads as sealed.
      hocuspocus.documents.get(name)?.connections.forEach((_c, connection) => connection.close({ code: 4403, reason: "SEALED" }));
      // With its connections closed the server unloads the live copy by itself.
      stored.delete(name);
      deps.onDropped?.(name);
    },
    isSealed: (name) => sealed.has(name),
    unseal(name) {
      sealed.delete(name);
    },
    /** Forgets a stored document. */
    drop(name) {
      stored.delete(name);
      deps.onDropped?.(name);
    },
    silence(on) {
      silent = on;
    },
    count: () => sockets.size,
    async close() {
      for (const [ws, meta] of sockets) {
        clearInterval(meta.ping);
        ws.terminate();
      }
      sockets.clear();
      await new Promise((resolve) => wss.close(() => resolve(undefined)));
    },
  };
}
