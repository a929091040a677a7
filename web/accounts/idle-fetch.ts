// A fetch whose time limit covers silence, not size: it runs while the
// request waits for the reply to begin, and starts over with every piece of
// a body that moves (the upload, when the engine lets it be watched, and the
// download). A large file on a slow link therefore completes; a server or a
// body that stalls for the whole limit is cut off with a "TimeoutError".

/** Bodies at least this large are sent in watched pieces. */
const WATCHED_BODY_BYTES = 256 * 1024;
const PIECE_BYTES = 64 * 1024;

interface IdleTimer {
  touch(): void;
  stop(): void;
}

function idleTimer(ms: number, controller: AbortController): IdleTimer {
  const fire = () => controller.abort(new DOMException("The server took too long to answer", "TimeoutError"));
  let timer: ReturnType<typeof setTimeout> | null = setTimeout(fire, ms);
  return {
    touch() {
      if (timer === null) return;
      clearTimeout(timer);
      timer = setTimeout(fire, ms);
    },
    stop() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}

let requestStreams: boolean | null = null;

/** Whether fetch can send a stream as a request body (half duplex). */
function canStreamRequests(): boolean {
  if (requestStreams !== null) return requestStreams;
  try {
    let duplexRead = false;
    const probe = new Request("http://localhost/", {
      method: "POST",
      body: new ReadableStream(),
      get duplex() {
        duplexRead = true;
        return "half";
      },
    } as RequestInit);
    requestStreams = duplexRead && !probe.headers.has("content-type");
  } catch {
    requestStreams = false;
  }
  return requestStreams;
}

function largeBody(body: RequestInit["body"]): Blob | null {
  if (body instanceof Blob) return body.size >= WATCHED_BODY_BYTES ? body : null;
  if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) {
    return body.byteLength >= WATCHED_BODY_BYTES ? new Blob([body as BlobPart]) : null;
  }
  return null;
}

/** The blob as a stream of pieces; each piece taken counts as progress. */
function watchedUpload(blob: Blob, progress: () => void): ReadableStream<Uint8Array> {
  let at = 0;
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      if (at >= blob.size) {
        controller.close();
        return;
      }
      const piece = new Uint8Array(await blob.slice(at, at + PIECE_BYTES).arrayBuffer());
      at += piece.byteLength;
      progress();
      controller.enqueue(piece);
    },
  });
}

const NULL_BODY_STATUS = new Set([101, 204, 205, 304]);

/** The reply with its body passed through, each piece counting as progress. */
function watchedReply(res: Response, timer: IdleTimer): Response {
  // A reply that has no body by its status (204 and the like) can't be rebuilt with one.
  if (!res.body || NULL_BODY_STATUS.has(res.status)) {
    timer.stop();
    return res;
  }
  const reader = res.body.getReader();
  const body = new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        const { done, value } = await reader.read();
        if (done) {
          timer.stop();
          controller.close();
          return;
        }
        timer.touch();
        controller.enqueue(value);
      } catch (error) {
        timer.stop();
        controller.error(error);
      }
    },
    cancel(reason) {
      timer.stop();
      return reader.cancel(reason);
    },
  });
  return new Response(body, { status: res.status, statusText: res.statusText, headers: res.headers });
}

function parseHeaders(raw: string): Headers {
  const headers = new Headers();
  for (const line of raw.trim().split(/[\r\n]+/)) {
    const colon = line.indexOf(":");
    if (colon > 0) headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
  }
  return headers;
}

/**
 * A large upload where fetch cannot stream it: XMLHttpRequest reports the
 * upload's progress. The reply body arrives with the same watch.
 */
function xhrUpload(url: string, init: RequestInit, headers: Headers, body: Blob, timer: IdleTimer, signal: AbortSignal): Promise<Response> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open(init.method ?? "POST", url);
    xhr.responseType = "blob";
    xhr.withCredentials = init.credentials === "include";
    headers.forEach((v, k) => xhr.setRequestHeader(k, v));
    const abort = () => xhr.abort();
    signal.addEventListener("abort", abort, { once: true });
    const done = () => {
      timer.stop();
      signal.removeEventListener("abort", abort);
    };
    xhr.upload.onprogress = () => timer.touch();
    xhr.onprogress = () => timer.touch();
    xhr.onload = () => {
      done();
      const status = xhr.status;
      resolve(new Response(NULL_BODY_STATUS.has(status) ? null : (xhr.response as Blob), {
        status,
        statusText: xhr.statusText,
        headers: parseHeaders(xhr.getAllResponseHeaders()),
      }));
    };
    xhr.onerror = () => {
      done();
      reject(new TypeError("Network request failed"));
    };
    xhr.onabort = () => {
      done();
      reject(signal.reason ?? new DOMException("The request was aborted", "AbortError"));
    };
    xhr.send(body);
  });
}

/** `fetch`, with `idleMs` as the longest silence allowed before the reply and within its body. */
export async function idleFetch(url: string, init: RequestInit, idleMs: number): Promise<Response> {
  const controller = new AbortController();
  const timer = idleTimer(idleMs, controller);
  const signal = init.signal ? AbortSignal.any([init.signal, controller.signal]) : controller.signal;
  const headers = new Headers(init.headers);
  const large = largeBody(init.body);
  try {
    let res: Response;
    if (large && canStreamRequests()) {
      if (!headers.has("content-type") && large.type) headers.set("content-type", large.type);
      const upload = { ...init, headers, signal, body: watchedUpload(large, timer.touch), duplex: "half" };
      res = await fetch(url, upload as RequestInit);
    } else if (large && typeof XMLHttpRequest !== "undefined") {
      res = await xhrUpload(url, init, headers, large, timer, signal);
    } else {
      res = await fetch(url, { ...init, headers, signal });
    }
    timer.touch();
    return watchedReply(res, timer);
  } catch (error) {
    timer.stop();
    throw error;
  }
}
