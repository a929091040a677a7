// Entry of the database worker (a module worker started by the page).

import { createWorkerHost } from "@/store/worker-host";
import { installSmallTypeMaps } from "@/content/small-type-maps";

// The documents this worker reads (search, compaction) keep their types' entries in small maps.
installSmallTypeMaps();

const scope = self as unknown as {
  postMessage(message: unknown, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent) => void) | null;
};

// A message to ourselves runs behind the messages already queued, unlike a
// microtask, and without a timer's delay.
const tasks: (() => void)[] = [];
const wakeUp = new MessageChannel();
wakeUp.port1.onmessage = () => tasks.shift()?.();
const schedule = (task: () => void) => {
  tasks.push(task);
  wakeUp.port2.postMessage(null);
};

const host = createWorkerHost({ post: (message, transfer) => scope.postMessage(message, transfer), schedule });

scope.onmessage = (event) => {
  void host.handle(event.data);
};
