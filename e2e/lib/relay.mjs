// A TCP relay to a local port that a test can cut (every connection dropped,
// new ones refused) and restore on the same port: a network link that goes away.
import { createServer, connect } from "node:net";

export async function startRelay(targetPort) {
  const sockets = new Set();
  let listener = null;
  let port = 0;
  const open = () =>
    new Promise((resolve) => {
      listener = createServer((client) => {
        const upstream = connect(targetPort, "127.0.0.1");
        sockets.add(client).add(upstream);
        const drop = () => {
          client.destroy();
          upstream.destroy();
          sockets.delete(client);
          sockets.delete(upstream);
        };
        client.on("error", drop).on("close", drop);
        upstream.on("error", drop).on("close", drop);
        client.pipe(upstream).pipe(client);
      });
      listener.listen(port, "127.0.0.1", () => {
        port = listener.address().port;
        resolve();
      });
    });
  await open();
  return {
    get port() {
      return port;
    },
    async cut() {
      await new Promise((resolve) => listener.close(resolve) && [...sockets].forEach((s) => s.destroy()));
    },
    restore: open,
    async close() {
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => listener.close(() => resolve()));
    },
  };
}
