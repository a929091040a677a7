import { describe, expect, it } from "vitest";
import { readStoreCookie, storeCookieName, storeCookieWorks, writeStoreCookie } from "@/store/store-cookie";

/** A cookie jar with the browser's assignment rules, enough for one path. */
function jar() {
  const values = new Map<string, string>();
  const written: string[] = [];
  return {
    written,
    get cookie() {
      return [...values].map(([k, v]) => `${k}=${v}`).join("; ");
    },
    set cookie(line: string) {
      written.push(line);
      const [pair, ...attrs] = line.split(";");
      const at = pair.indexOf("=");
      const name = pair.slice(0, at).trim();
      if (attrs.some((a) => a.trim() === "Max-Age=0")) values.delete(name);
      else values.set(name, pair.slice(at + 1));
    },
  };
}

describe("the store cookie", () => {
  it.each([
    [{ protocol: "norvane:", port: "" }, "qv_store_norvane_80"],
    [{ protocol: "https:", port: "" }, "qv_store_https_443"],
    [{ protocol: "http:", port: "5175" }, "qv_store_http_5175"],
  ])("is named for %j", (address, name) => {
    expect(storeCookieName(address)).toBe(name);
  });

  it("round-trips an encoded store id with the page's attributes", () => {
    const j = jar();
    const https = { protocol: "https:", port: "" };
    writeStoreCookie("a b;c", https, j);
    expect(j.written[0]).toBe("qv_store_https_443=a%20b%3Bc; Path=/; SameSite=Strict; Secure");
    expect(readStoreCookie(https, j)).toBe("a b;c");
    expect(readStoreCookie({ protocol: "http:", port: "1" }, j)).toBeUndefined();
  });

  it("tests that cookies work and leaves nothing behind", () => {
    const j = jar();
    const address = { protocol: "norvane:", port: "" };
    expect(storeCookieWorks(address, j)).toBe(true);
    expect(j.cookie).toBe("");
    const broken = {
      get cookie(): string {
        throw new Error("no cookies");
      },
      set cookie(_v: string) {},
    };
    expect(storeCookieWorks(address, broken)).toBe(false);
    expect(readStoreCookie(address, broken)).toBeUndefined();
  });
});
