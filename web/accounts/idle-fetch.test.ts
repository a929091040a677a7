import { afterEach, describe, expect, it, vi } from "vitest";
import { idleFetch } from "./idle-fetch";

afterEach(() => vi.unstubAllGlobals());

describe("idleFetch", () => {
  it.each([204, 205, 304])("answers a %i whose engine still hands over an empty body stream", async (status) => {
    // The web engine gives such replies an empty stream; a Response with that status may not carry a body.
    const reply = { ok: status < 300, status, statusText: "", headers: new Headers(), body: new ReadableStream() } as unknown as Response;
    vi.stubGlobal("fetch", vi.fn(async () => reply));
    const res = await idleFetch("https://server.example/api/v1/tokens/t1", { method: "DELETE" }, 1000);
    expect(res.status).toBe(status);
  });
});
