// Long transfers give the event loop a turn now and then, so that the page
// stays responsive while thousands of files are read or written.
//
// Every transfer loop (reading an archive, planning, writing an import,
// exporting) paces itself against one clock: the time of the last turn any of
// them took. Work that runs between two loops without a turn of its own (a
// sort, a pass over the plan) counts against the next loop's allowance, so
// stretches of work do not add up across the hand-overs.

// A turn without a timer's delay: nested timers are held back to at least
// 4 ms each in the engine, which over a thousand turns of an import adds
// seconds of doing nothing. A message to ourselves is a task of its own behind
// those already queued (input, rendering, timers). Where the runtime has
// `setImmediate` (Node, for tests and benchmarks) a turn takes two of them:
// one queued from a timer's callback runs before that loop's next timers, the
// one it queues runs after them, so due timers always get their turn.
const waiting: (() => void)[] = [];

/** A channel made on first use whose messages `onMessage` answers (null without MessageChannel). */
function lazyChannel(onMessage: () => void): () => MessageChannel | null {
  let channel: MessageChannel | null | undefined;
  return () => {
    if (channel === undefined) {
      channel = typeof MessageChannel === "function" ? new MessageChannel() : null;
      if (channel) channel.port1.onmessage = onMessage;
    }
    return channel;
  };
}

const messageChannel = lazyChannel(() => {
  for (const resolve of waiting.splice(0)) resolve();
});

const now = () => performance.now();
let lastTurn = now();

function nextTask(): Promise<void> {
  const immediate = (globalThis as { setImmediate?: (run: () => void) => unknown }).setImmediate;
  if (typeof immediate === "function") return new Promise<void>((resolve) => void immediate(() => void immediate(resolve)));
  const ch = messageChannel();
  if (!ch) return new Promise<void>((resolve) => setTimeout(resolve, 0));
  return new Promise<void>((resolve) => {
    if (waiting.push(resolve) === 1) ch.port2.postMessage(null);
  });
}

// Turns that are tasks of their own: one message each, answered in order.
const alone: (() => void)[] = [];
const aloneChannel = lazyChannel(() => alone.shift()?.());

function ownTask(): Promise<void> {
  const immediate = (globalThis as { setImmediate?: (run: () => void) => unknown }).setImmediate;
  if (typeof immediate === "function") return nextTask();
  const ch = aloneChannel();
  if (!ch) return new Promise<void>((resolve) => setTimeout(resolve, 0));
  return new Promise<void>((resolve) => {
    alone.push(resolve);
    ch.port2.postMessage(null);
  });
}

/**
 * A turn of the event loop whose continuation runs in a task of its own.
 * Every `turn` waiting at once goes on in one task (one message answers them
 * all): long work that pauses while others wait for a turn too (a document
 * loading while the view that shows it sets itself up) takes this one, so
 * its slices never share a task with the others' steps.
 */
export async function turnAlone(): Promise<void> {
  await ownTask();
  lastTurn = now();
}

/** A turn of the event loop. */
export async function turn(): Promise<void> {
  await nextTask();
  lastTurn = now();
}

/** Work this long without a turn is cut. */
export const PACE_MS = 16;

/** Gives the event loop a turn when `PACE_MS` of work went by since the last turn. */
export async function pace(): Promise<void> {
  if (now() - lastTurn >= PACE_MS) await turn();
}
