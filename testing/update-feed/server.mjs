// A stand-in update feed for tests: serves "/downloads/desktop/latest.json"
// and one package on 127.0.0.1, signed with a fresh minisign (Ed25519) key.
//
// As a module: `const feed = await createUpdateFeed({ version: "0.14.0" })`;
// `feed.feed` is the manifest's address, `feed.pubkey` the Base64 public-key
// file the program must trust, `feed.set({...})` changes what is offered.
// As a program: `node server.mjs [--version V] [--notes TEXT] [--package FILE]
// [--name FILE_NAME] [--no-length] [--package-status N] [--platform KEY]
// [--replay OLD_VERSION] [--slow MS]`
// prints one JSON line {feed, pubkey, packageUrl} and serves until stdin
// closes.
import { createServer } from "node:http";
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

/** A minisign key pair: the public-key file's text and a signer of files. */
export function minisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const keyId = randomBytes(8);
  const idText = Buffer.from(keyId).reverse().toString("hex").toUpperCase();
  const publicFile =
    `untrusted comment: minisign public key ${idText}\n` +
    `${Buffer.concat([Buffer.from("Ed"), keyId, raw]).toString("base64")}\n`;
  /**
   * The signature file's text for `bytes` (prehashed, as minisign writes by
   * default); the trusted comment names the package's version when given.
   */
  const signFile = (bytes, fileName = "package", version = undefined) => {
    const hash = createHash("blake2b512").update(bytes).digest();
    const signature = sign(null, hash, privateKey);
    const trusted =
      `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${fileName}\thashed` + (version === undefined ? "" : `\tversion:${version}`);
    const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
    return (
      `untrusted comment: signature from the test feed's key\n` +
      `${Buffer.concat([Buffer.from("ED"), keyId, signature]).toString("base64")}\n` +
      `trusted comment: ${trusted}\n${global.toString("base64")}\n`
    );
  };
  return { publicFile, pubkey: Buffer.from(publicFile).toString("base64"), signFile };
}

/**
 * Starts the feed. Options (all changeable later with `set`): version, notes
 * (left out of the manifest when undefined), packageBytes, packageName,
 * platform (the manifest key), noLength (send the package without
 * Content-Length), packageStatus (answer the package with this status),
 * signature (replace the package's signature text), manifest (serve this text
 * as the manifest instead), replay (the version the package was signed for,
 * when the manifest announces another: an older package offered as newer),
 * slow (milliseconds between the package's chunks, so progress can be seen).
 */
export async function createUpdateFeed(options = {}) {
  const key = minisignKey();
  const state = {
    version: "0.14.0",
    notes: "Faster start-up.",
    packageBytes: Buffer.from("#!/bin/sh\necho updated\n"),
    packageName: "Norvane_0.14.0_amd64.AppImage",
    platform: "linux-x86_64",
    noLength: false,
    packageStatus: 200,
    signature: undefined,
    manifest: undefined,
    replay: undefined,
    slow: 0,
    ...options,
  };
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    const base = `http://127.0.0.1:${server.address().port}/downloads/desktop/`;
    if (req.method === "GET" && req.url === "/downloads/desktop/latest.json") {
      const body =
        state.manifest ??
        JSON.stringify({
          version: state.version,
          ...(state.notes === undefined ? {} : { notes: state.notes }),
          pub_date: new Date().toISOString(),
          platforms: {
            [state.platform]: {
              url: base + state.packageName,
              signature: Buffer.from(
                state.signature ?? key.signFile(state.packageBytes, state.packageName, state.replay ?? state.version),
              ).toString(
                "base64",
              ),
            },
          },
        });
      res.writeHead(200, { "content-type": "application/json", "content-length": Buffer.byteLength(body) });
      return res.end(body);
    }
    if (req.method === "GET" && req.url === `/downloads/desktop/${state.packageName}`) {
      if (state.packageStatus !== 200) {
        res.writeHead(state.packageStatus, { "content-type": "text/plain" });
        return res.end("no such package");
      }
      const bytes = state.packageBytes;
      if (state.noLength) {
        res.writeHead(200, { "content-type": "application/octet-stream" });
        const half = Math.floor(bytes.length / 2);
        res.write(bytes.subarray(0, half));
        return setTimeout(() => res.end(bytes.subarray(half)), 20);
      }
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": bytes.length });
      if (!state.slow) return res.end(bytes);
      // Ten chunks, `slow` milliseconds apart.
      const step = Math.max(1, Math.ceil(bytes.length / 10));
      let at = 0;
      const next = () => {
        if (at >= bytes.length) return res.end();
        res.write(bytes.subarray(at, at + step));
        at += step;
        setTimeout(next, state.slow);
      };
      return next();
    }
    res.writeHead(404, { "content-type": "text/plain" });
    res.end("not found");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = server.address().port;
  return {
    feed: `http://127.0.0.1:${port}/downloads/desktop/latest.json`,
    packageUrl: () => `http://127.0.0.1:${port}/downloads/desktop/${state.packageName}`,
    pubkey: key.pubkey,
    key,
    requests,
    set(changes) {
      Object.assign(state, changes);
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => argv[++i];
    if (a === "--version") out.version = next();
    else if (a === "--notes") out.notes = next();
    else if (a === "--no-notes") out.notes = undefined;
    else if (a === "--package") out.packageBytes = readFileSync(next());
    else if (a === "--name") out.packageName = next();
    else if (a === "--platform") out.platform = next();
    else if (a === "--no-length") out.noLength = true;
    else if (a === "--package-status") out.packageStatus = Number(next());
    else if (a === "--replay") out.replay = next();
    else if (a === "--slow") out.slow = Number(next());
    else throw new Error(`unknown option ${a}`);
  }
  return out;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const feed = await createUpdateFeed(parseArgs(process.argv.slice(2)));
  process.stdout.write(JSON.stringify({ feed: feed.feed, pubkey: feed.pubkey, packageUrl: feed.packageUrl() }) + "\n");
  process.stdin.resume();
  process.stdin.on("end", () => feed.close().then(() => process.exit(0)));
  process.stdin.on("close", () => process.exit(0));
}
