// Entry of the database worker (a module worker started by the page).

import { createWorkerHost } from "@/store/worker-host";

const scope = self as unknown as {
  postMessage(message: unknown, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent) => void) | null;
};

const host = createWorkerHost({ post: (message, transfer) => scope.postMessage(message, transfer) });

scope.onmessage = (event) => {
  void host.handle(event.data);
};
