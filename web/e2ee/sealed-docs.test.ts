import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { createNode, setEncrypted } from "@/content/index-doc";
import { pageDocName, sealedDocName } from "@/content/names";
import { LOCAL } from "@/content/origins";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { MemoryKeyRing } from "@/e2ee/sealed-test-kit";
import {
  createServerWorkspace,
  signUpAccount,
  startClient,
  startNorvaneServer,
  until,
  type NorvaneServer,
  type TestAccount,
  type TestClient,
} from "@/sync/test-server";

let server: NorvaneServer;
let owner: TestAccount;
const clients: TestClient[] = [];

beforeAll(async () => {
  server = await startNorvaneServer();
  owner = await signUpAccount(server, "owner@example.com");
});
afterEach(() => {
  for (const c of clients.splice(0)) c.destroy();
});
afterAll(() => server.close());

/** Everything the server's data folder holds, as one text. */
const serverData = () =>
  readdirSync(join(server.dataDir, "docs"))
    .map((f) => readFileSync(join(server.dataDir, "docs", f)).toString("latin1"))
    .join("\n");

describe("sealed documents through the server", () => {
  it("two programs converge on an encrypted page and the server never holds its text", async () => {
    await createServerWorkspace(server, owner, "w1");
    const key = await generateWorkspaceKey();
    const ringA = new MemoryKeyRing();
    const ringB = new MemoryKeyRing();
    ringA.add(1, key);
    ringB.add(1, key);
    const a = startClient(server, owner, "w1", { keyRing: ringA });
    const b = startClient(server, owner, "w1", { keyRing: ringB });
    clients.push(a, b);

    const ia = await a.docs.openIndex();
    createNode(ia.doc, { id: "p1", title: "Secret plans" });
    setEncrypted(ia.doc, ["p1"], true);
    const ib = await b.docs.openIndex();
    await until(() => a.engine.sealed.isSealed(pageDocName("w1", "p1")) && b.engine.sealed.isSealed(pageDocName("w1", "p1")), "the index on both");

    const name = pageDocName("w1", "p1");
    const [pa, pb] = await Promise.all([a.docs.open(name), b.docs.open(name)]);
    await Promise.all([a.engine.sealed.whenReady(name), b.engine.sealed.whenReady(name)]);
    pa.doc.transact(() => pa.doc.getText("t").insert(0, "zebrafish "), LOCAL);
    pb.doc.transact(() => pb.doc.getText("t").insert(0, "quokka "), LOCAL);
    await until(() => pa.doc.getText("t").length === 17 && pa.doc.getText("t").toString() === pb.doc.getText("t").toString(), "convergence", 20000);

    expect(await a.engine.settle(10000)).toBe(true);
    expect(server.docState(name)).toBeNull();
    expect(server.docState(sealedDocName(name))).not.toBeNull();
    const held = serverData();
    expect(held).toContain("Secret plans");
    expect(held).not.toMatch(/zebrafish|quokka/);
    for (const h of [ia, ib, pa, pb]) h.release();
  });

  it("a plain page the server sealed meanwhile is refused and then syncs sealed", async () => {
    await createServerWorkspace(server, owner, "w2");
    const res = await server.call("POST", "/api/v1/workspaces/w2/e2ee/seal", { token: owner.token, body: { docs: [{ id: "p2", kind: "page" }] } });
    expect(res.json).toEqual({ sealed: ["p2"] });
    const ring = new MemoryKeyRing();
    ring.add(1, await generateWorkspaceKey());
    const c = startClient(server, owner, "w2", { keyRing: ring });
    clients.push(c);
    const name = pageDocName("w2", "p2");
    const page = await c.docs.open(name);
    await until(() => c.engine.sealed.isSealed(name), "marked sealed");
    await c.engine.sealed.whenReady(name);
    page.doc.transact(() => page.doc.getText("t").insert(0, "narwhal"), LOCAL);
    await c.engine.sealed.flush();
    expect(await c.engine.whenSynced(sealedDocName(name), 10000)).toBe(true);
    expect(server.docState(name)).toBeNull();
    page.release();
  });

  it.each([
    { what: "unsealing a plain page", path: "unseal/start", body: { docs: [{ id: "nope" }] }, status: 409, code: "NOT_SEALED" },
    { what: "finishing what never started", path: "unseal/finish", body: { docs: [{ id: "nope" }] }, status: 409, code: "NOT_SEALED" },
    { what: "more than 500 at once", path: "seal", body: { docs: Array.from({ length: 501 }, (_, i) => ({ id: `p${i}`, kind: "page" })) }, status: 400, code: "BAD_REQUEST" },
  ])("the server refuses $what", async ({ path, body, status, code }) => {
    if (!server.workspaces.has("w3")) await createServerWorkspace(server, owner, "w3");
    const res = await server.call("POST", `/api/v1/workspaces/w3/e2ee/${path}`, { token: owner.token, body });
    expect(res.status).toBe(status);
    expect(res.json.error.code).toBe(code);
  });
});
