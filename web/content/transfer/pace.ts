// Long transfers give the event loop a turn now and then, so that the page
// stays responsive while thousands of files are read or written.

// A turn without a timer's delay: nested timers are held back to at least
// 4 ms each in the engine, which over a thousand turns of an import adds
// seconds of doing nothing. A message to ourselves is a task of its own behind
// those already queued (input, rendering, timers); where the runtime has
// `setImmediate` (Node, for tests and benchmarks) that is the same turn, and
// unlike messages there it also lets due timers run first.
const waiting: (() => void)[] = [];
let channel: MessageChannel | null | undefined;

function messageChannel(): MessageChannel | null {
  if (channel !== undefined) return channel;
  channel = typeof MessageChannel === "function" ? new MessageChannel() : null;
  if (channel) {
    channel.port1.onmessage = () => {
      for (const resolve of waiting.splice(0)) resolve();
    };
  }
  return channel;
}

/** A turn of the event loop. */
export function turn(): Promise<void> {
  const immediate = (globalThis as { setImmediate?: (run: () => void) => unknown }).setImmediate;
  if (typeof immediate === "function") return new Promise<void>((resolve) => void immediate(resolve));
  const ch = messageChannel();
  if (!ch) return new Promise<void>((resolve) => setTimeout(resolve, 0));
  return new Promise<void>((resolve) => {
    if (waiting.push(resolve) === 1) ch.port2.postMessage(null);
  });
}

/** Work this long without a turn is cut. */
export const PACE_MS = 16;

/** A function that gives the event loop a turn when `PACE_MS` of work went by since the last one. */
export function pacer(): () => Promise<void> {
  let since = Date.now();
  return async () => {
    if (Date.now() - since < PACE_MS) return;
    await turn();
    since = Date.now();
  };
}
