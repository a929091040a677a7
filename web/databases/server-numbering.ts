// Row numbers for an end-to-end encrypted database on a server: the server
// cannot read the document, so the device tells it the numbering settings
// and asks it for numbers.
import * as Y from "yjs";
import { getNode } from "@/content/index-doc";
import { isNamePart } from "@/content/names";
import { NUMBERING } from "@/content/origins";
import { applyNumbers, unnumberedRows } from "./numbering";
import { readPropertyList } from "./schema-read";

/** One REST request to the chosen server: resolves with a 2xx response, throws otherwise. */
export type ServerRequest = (path: string, init?: RequestInit) => Promise<Response>;

/** A path segment taken from data: a name part (no ":" or white space, not "." or ".."), percent-encoded. */
export function pathSegment(value: string, what: string): string {
  if (!isNamePart(value) || value === "." || value === "..") throw new Error(`Invalid ${what}: ${JSON.stringify(value)}`);
  return encodeURIComponent(value);
}

/** "/api/v1/workspaces/{workspace}/databases/{database}/{leaf}" with both ids checked and encoded. */
export function databasePath(workspaceId: string, dbId: string, leaf: "numbering" | "numbers"): string {
  return `/api/v1/workspaces/${pathSegment(workspaceId, "workspace id")}/databases/${pathSegment(dbId, "database id")}/${leaf}`;
}

export interface NumberingConfig {
  enabled: boolean;
  prefix: string;
}

export function numberingConfig(db: Y.Doc): NumberingConfig {
  const p = readPropertyList(db).find((q) => q.type === "unique_id");
  return p ? { enabled: true, prefix: p.prefix ?? "" } : { enabled: false, prefix: "" };
}

function numbersOf(body: unknown): Record<string, unknown> {
  if (!body || typeof body !== "object") return {};
  const r = body as Record<string, unknown>;
  if (r.numbers && typeof r.numbers === "object") return r.numbers as Record<string, unknown>;
  return r;
}

export interface EncryptedNumberingInput {
  db: Y.Doc;
  index: Y.Doc;
  workspaceId: string;
  dbId: string;
  request: ServerRequest;
}

export interface EncryptedNumbering {
  /** Call when the properties changed: sends a changed configuration. */
  propertiesChanged(): Promise<void>;
  /** Call when rows changed: fetches numbers while some row has none. */
  rowsChanged(): Promise<void>;
  /** Call once when the screen opens. */
  start(): Promise<void>;
}

export function createEncryptedNumbering(input: EncryptedNumberingInput): EncryptedNumbering {
  const { db, index, workspaceId, dbId, request } = input;
  const numberingPath = databasePath(workspaceId, dbId, "numbering");
  const numbersPath = databasePath(workspaceId, dbId, "numbers");
  let known: string | null = JSON.stringify(numberingConfig(db));
  let running: Promise<void> | null = null;
  let again = false;

  const fetchOnce = async (): Promise<void> => {
    if (!numberingConfig(db).enabled) return;
    try {
      const res = await request(numbersPath, { method: "GET" });
      applyNumbers(db, numbersOf(await res.json()));
    } catch {
      // the next row change tries again
    }
  };

  const fetchNumbers = (): Promise<void> => {
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      do {
        again = false;
        await fetchOnce();
      } while (again);
      running = null;
    })();
    return running;
  };

  const sendSettings = async (): Promise<void> => {
    const config = numberingConfig(db);
    const text = JSON.stringify(config);
    if (text === known) return;
    known = text;
    try {
      const res = await request(numberingPath, {
        method: "PUT",
        headers: { "content-type": "application/json" },
        body: text,
      });
      applyNumbers(db, numbersOf(await res.json().catch(() => ({}))));
    } catch {
      known = null;
    }
  };

  return {
    propertiesChanged: sendSettings,
    async rowsChanged() {
      if (!numberingConfig(db).enabled || unnumberedRows(db, index, dbId).length === 0) return;
      await fetchNumbers();
    },
    async start() {
      // The settings go with every opening: a send that failed, or settings changed on a device that never
      // reached the server, would otherwise leave the rows without numbers. The answer holds the numbers.
      if (!numberingConfig(db).enabled) return;
      known = null;
      await sendSettings();
    },
  };
}

/** How long row and property changes gather before the numbering looks at them. */
export const NUMBERING_DELAY_MS = 250;
/** While rows still lack a number, the look is repeated after this, doubling up to the longest. */
export const NUMBERING_RETRY_MS = 1000;
export const NUMBERING_RETRY_MAX_MS = 30000;

/**
 * The open container's duty for an encrypted database on a server: while the
 * database node is encrypted, fetches numbers at the start and after row
 * changes, and sends changed settings. Changes are gathered for a short while,
 * so a burst of edits costs one look. A new row reaches the server's index by
 * synchronisation, which may come after the look: while some row still has no
 * number, the look is repeated, less often each time. Returns the stop.
 */
export function followEncryptedNumbering(input: EncryptedNumberingInput & { delayMs?: number; retryMs?: number; retryMaxMs?: number }): () => void {
  const { db, index, dbId } = input;
  const delay = input.delayMs ?? NUMBERING_DELAY_MS;
  const firstRetry = input.retryMs ?? NUMBERING_RETRY_MS;
  const maxRetry = input.retryMaxMs ?? NUMBERING_RETRY_MAX_MS;
  const encrypted = () => getNode(index, dbId)?.encrypted === true;
  let numbering: EncryptedNumbering | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let due = 0;
  let retry = firstRetry;
  let stopped = false;

  /** Looks after `ms`, unless a look is already due sooner. */
  const schedule = (ms: number) => {
    if (stopped) return;
    const at = Date.now() + ms;
    if (timer) {
      if (due <= at) return;
      clearTimeout(timer);
    }
    due = at;
    timer = setTimeout(() => void look(), ms);
  };
  const waiting = () => numberingConfig(db).enabled && unnumberedRows(db, index, dbId).length > 0;

  const look = async () => {
    timer = null;
    if (stopped) return;
    if (!encrypted()) {
      numbering = null;
      return;
    }
    if (!numbering) {
      numbering = createEncryptedNumbering(input);
      await numbering.start();
    } else {
      const current = numbering;
      // Sends only what differs from the last settings the server took (again after a failed send).
      await current.propertiesChanged();
      if (!stopped) await current.rowsChanged();
    }
    if (stopped || !waiting()) {
      retry = firstRetry;
      return;
    }
    schedule(retry);
    retry = Math.min(retry * 2, maxRetry);
  };
  const soon = () => {
    retry = firstRetry;
    schedule(delay);
  };
  const onDb = (_update: Uint8Array, origin: unknown) => {
    if (origin === NUMBERING) return;
    soon();
  };
  db.on("update", onDb);
  index.on("update", soon);
  void look();
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
    db.off("update", onDb);
    index.off("update", soon);
  };
}
