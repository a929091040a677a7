// The database worker's link to the native storage endpoint. It turns the
// store's synchronous `run` and `rows` into blocking POSTs and holds back the
// statements of a write transaction so that one transaction is one "batch".

import type { SqlConnection, SqlRow, SqlValue } from "@/store/connection";
import { NativeSqlError, errorText } from "@/store/sql-error";
import { leadingKeyword } from "@/store/sql-keyword";
import { concatBytes, decodeOpen, decodePlain, decodeRows, encodeBatch, encodeStatement, encodeText } from "@/store/wire";

/** Buffered statements are sent early once they reach this many bytes. */
export const FLUSH_THRESHOLD = 1048576;

export type SqlOp = "open" | "run" | "rows" | "batch";

/** The reply of one request: its HTTP status and body bytes. */
export interface TransportReply {
  status: number;
  body: Uint8Array;
}

/**
 * Sends one request and blocks until its reply. Throws when the request
 * cannot be made or sent.
 */
export type SqlTransport = (url: string, secret: string, op: SqlOp, body: Uint8Array) => TransportReply;

/** Reply text read as x-user-defined back to bytes: each code unit modulo 256. */
export function userDefinedBytes(text: string): Uint8Array {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i) & 0xff;
  return out;
}

// Whether a synchronous request may answer in an ArrayBuffer here (workers
// may; a window may not): the reply then needs no text round trip.
let binaryReplies: boolean | null = null;

/** Synchronous XMLHttpRequest, available inside workers. */
export const xhrTransport: SqlTransport = (url, secret, op, body) => {
  const xhr = new XMLHttpRequest();
  xhr.open("POST", `${url}/${op}`, false);
  xhr.setRequestHeader("x-qv-secret", secret);
  if (binaryReplies !== false) {
    try {
      xhr.responseType = "arraybuffer";
      binaryReplies = true;
    } catch {
      binaryReplies = false;
    }
  }
  if (!binaryReplies) xhr.overrideMimeType("text/plain; charset=x-user-defined");
  xhr.send(body as Uint8Array<ArrayBuffer>);
  if (binaryReplies) {
    const reply = xhr.response as ArrayBuffer | null;
    return { status: xhr.status, body: reply ? new Uint8Array(reply) : new Uint8Array(0) };
  }
  return { status: xhr.status, body: userDefinedBytes(xhr.responseText ?? "") };
};

export interface SqlLinkOptions {
  url: string;
  secret: string;
  transport?: SqlTransport;
}

export class SqlLink implements SqlConnection {
  readonly sessionId: string;
  readonly storeId: string;
  private readonly url: string;
  private readonly secret: string;
  private readonly transport: SqlTransport;
  private readonly session: Uint8Array;

  private inTransaction = false;
  private beginUnsent = false;
  private buffer: Uint8Array[] = [];
  private bufferBytes = 0;

  /** Makes the link: sends "open" at once; throws NativeSqlError when it fails. */
  constructor(options: SqlLinkOptions) {
    this.url = options.url.replace(/\/+$/, "");
    this.secret = options.secret;
    this.transport = options.transport ?? xhrTransport;
    const opened = decodeOpen(this.send("open", new Uint8Array(0)));
    this.sessionId = opened.sessionId;
    this.storeId = opened.storeId;
    this.session = encodeText(opened.sessionId);
  }

  /** Whether a BEGIN has been seen and its end not yet. */
  get transactionOpen(): boolean {
    return this.inTransaction;
  }

  run(sql: string, params?: readonly SqlValue[]): void {
    this.guard(() => this.runInner(sql, params));
  }

  rows(sql: string, params?: readonly SqlValue[]): SqlRow[] {
    return this.guard(() => {
      this.flush();
      return decodeRows(this.send("rows", this.single(sql, params)));
    });
  }

  private runInner(sql: string, params: readonly SqlValue[] | undefined): void {
    const keyword = leadingKeyword(sql);
    if (!this.inTransaction) {
      if (keyword === "begin") {
        const statement = encodeStatement(sql, params);
        this.buffer = [statement];
        this.bufferBytes = statement.length;
        this.inTransaction = true;
        this.beginUnsent = true;
        return;
      }
      decodePlain(this.send("run", this.single(sql, params)));
      return;
    }
    // The end of a transaction is recognised with or without a parameter
    // list, so the link's state never drifts from the database's.
    if (keyword === "commit" || keyword === "end") {
      this.append(encodeStatement(sql, params));
      this.flush();
      this.reset();
      return;
    }
    if (keyword === "rollback") {
      const sent = !this.beginUnsent;
      this.reset();
      if (sent) decodePlain(this.send("run", this.single(sql, params)));
      return;
    }
    if (params) {
      this.append(encodeStatement(sql, params));
      if (this.bufferBytes >= FLUSH_THRESHOLD) this.flush();
      return;
    }
    this.flush();
    decodePlain(this.send("run", this.single(sql)));
  }

  private append(statement: Uint8Array): void {
    this.buffer.push(statement);
    this.bufferBytes += statement.length;
  }

  /** Sends the buffered statements as one "batch"; nothing when empty. */
  private flush(): void {
    if (this.buffer.length === 0) return;
    const body = encodeBatch(this.session, this.buffer);
    this.buffer = [];
    this.bufferBytes = 0;
    this.beginUnsent = false;
    decodePlain(this.send("batch", body));
  }

  private single(sql: string, params?: readonly SqlValue[]): Uint8Array {
    return concatBytes([this.session, encodeStatement(sql, params)]);
  }

  private reset(): void {
    this.buffer = [];
    this.bufferBytes = 0;
    this.inTransaction = false;
    this.beginUnsent = false;
  }

  private guard<T>(work: () => T): T {
    try {
      return work();
    } catch (error) {
      this.reset();
      throw error instanceof NativeSqlError ? error : new NativeSqlError(errorText(error));
    }
  }

  private send(op: SqlOp, body: Uint8Array): Uint8Array {
    let reply: TransportReply;
    try {
      reply = this.transport(this.url, this.secret, op, body);
    } catch (error) {
      throw new NativeSqlError(`native ${op} failed: ${errorText(error)}`);
    }
    if (reply.status !== 200) throw new NativeSqlError(`native ${op} failed: HTTP ${reply.status}`);
    return reply.body;
  }
}
