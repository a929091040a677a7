// Fetches an outside address for a link preview without reaching this
// machine or its network: the name is resolved first, every address it
// resolves to must be public, the connection goes to that checked address
// (not to a second lookup), and each redirect is checked the same way.
//
// `resolver.hosts` is the server's host table: a name listed there resolves
// to its `address`; a `connect` target (tests' fixture pages) is where the
// connection then goes. Names not in the table are resolved by the system.
import { request as httpRequest } from "node:http";
import { request as httpsRequest } from "node:https";
import { lookup } from "node:dns/promises";
import { BlockList, isIP } from "node:net";

export const MAX_REDIRECTS = 5;
export const FETCH_TIMEOUT_MS = 5000;

const blocked = new BlockList();
for (const [net, bits] of [
  ["0.0.0.0", 8],
  ["10.0.0.0", 8],
  ["100.64.0.0", 10],
  ["127.0.0.0", 8],
  ["169.254.0.0", 16],
  ["172.16.0.0", 12],
  ["192.0.0.0", 24],
  ["192.168.0.0", 16],
  ["198.18.0.0", 15],
  ["224.0.0.0", 3],
])
  blocked.addSubnet(net, bits, "ipv4");
for (const [net, bits] of [
  ["::", 128],
  ["::1", 128],
  ["fc00::", 7],
  ["fe80::", 10],
  ["ff00::", 8],
  ["64:ff9b::", 96],
])
  blocked.addSubnet(net, bits, "ipv6");

/** Whether an address is loopback, private, link-local (cloud metadata), multicast or unspecified. */
export function isPrivateAddress(address) {
  const family = isIP(address);
  if (family === 4) return blocked.check(address, "ipv4");
  if (family === 6) {
    const mapped = /^::ffff:(\d+\.\d+\.\d+\.\d+)$/i.exec(address);
    if (mapped) return blocked.check(mapped[1], "ipv4");
    return blocked.check(address, "ipv6");
  }
  return true;
}

const fail = (status, code, message) => Object.assign(new Error(message), { status, code });

async function resolve(hostname, resolver) {
  const name = hostname.replace(/^\[|\]$/g, "").toLowerCase();
  const listed = resolver.hosts?.get(name);
  if (listed) return { address: listed.address, connect: listed.connect ?? { host: listed.address, port: undefined } };
  if (isIP(name)) return { address: name, connect: { host: name, port: undefined } };
  let all;
  try {
    all = await lookup(name, { all: true });
  } catch {
    throw fail(422, "FETCH_FAILED", "That address could not be found");
  }
  // Every address must be public: a name that answers with one private
  // address among public ones could be steered to it.
  if (!all.length || all.some((a) => isPrivateAddress(a.address))) throw fail(403, "PRIVATE_ADDRESS", "That address is not on the public internet");
  return { address: all[0].address, connect: { host: all[0].address, port: undefined } };
}

function once(url, target, accept, maxBytes) {
  return new Promise((ok, no) => {
    const send = url.protocol === "https:" ? httpsRequest : httpRequest;
    const req = send(
      {
        host: target.connect.host,
        port: target.connect.port ?? (url.port || (url.protocol === "https:" ? 443 : 80)),
        path: url.pathname + url.search,
        method: "GET",
        servername: isIP(url.hostname) ? undefined : url.hostname,
        headers: { host: url.host, accept, "user-agent": "NorvaneLinkPreview/1" },
        timeout: FETCH_TIMEOUT_MS,
      },
      (res) => {
        const chunks = [];
        let size = 0;
        res.on("data", (c) => {
          size += c.length;
          if (size > maxBytes) {
            req.destroy();
            no(fail(413, "TOO_LARGE", "That page is too large"));
          } else chunks.push(c);
        });
        res.on("end", () => ok({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(chunks) }));
        res.on("error", no);
      },
    );
    req.on("timeout", () => req.destroy(fail(504, "FETCH_TIMEOUT", "That page took too long")));
    req.on("error", (e) => no(e.status ? e : fail(422, "FETCH_FAILED", "That page could not be fetched")));
    req.end();
  });
}

/**
 * @param {string} address
 * @param {{ hosts?: Map<string, { address: string, connect?: { host: string, port: number } }> }} resolver
 * @param {{ maxBytes: number, accept: string }} options
 * @returns {Promise<{ url: string, type: string, body: Buffer }>}
 */
export async function safeFetch(address, resolver, { maxBytes, accept }) {
  let url;
  try {
    url = new URL(address);
  } catch {
    throw fail(400, "BAD_URL", "That isn't a web address");
  }
  for (let hop = 0; hop <= MAX_REDIRECTS; hop++) {
    if (url.protocol !== "http:" && url.protocol !== "https:") throw fail(400, "BAD_URL", "Only web addresses can be previewed");
    if (url.username || url.password) throw fail(400, "BAD_URL", "Addresses with a user name are not fetched");
    const target = await resolve(url.hostname, resolver);
    if (isPrivateAddress(target.address)) throw fail(403, "PRIVATE_ADDRESS", "That address is not on the public internet");
    const reply = await once(url, target, accept, maxBytes);
    if (reply.status >= 300 && reply.status < 400 && reply.headers.location) {
      url = new URL(String(reply.headers.location), url);
      continue;
    }
    if (reply.status < 200 || reply.status >= 300) throw fail(422, "FETCH_FAILED", `The page answered ${reply.status}`);
    return { url: url.toString(), type: String(reply.headers["content-type"] ?? "").split(";")[0].trim(), body: reply.body };
  }
  throw fail(422, "TOO_MANY_REDIRECTS", "That page redirects too often");
}
