import { describe, expect, it } from "vitest";
import { removedByUser } from "@/store/local-data";
import { whileGoingAway } from "@/accounts/workspace-admin/remove-here";
import { goingAway } from "@/accounts/workspace-admin/access-lost-dialog";

describe("the going-away mark of a leave or delete", () => {
  it("is set while the request runs and stays after success", async () => {
    let during = false;
    await whileGoingAway("ws-ok", async () => void (during = goingAway("ws-ok", undefined)));
    expect(during).toBe(true);
    expect(goingAway("ws-ok", undefined)).toBe(true);
  });

  it("is cleared when the request fails, so a later loss of access shows its dialog", async () => {
    await expect(whileGoingAway("ws-fail", () => Promise.reject(new Error("offline")))).rejects.toThrow("offline");
    expect(goingAway("ws-fail", undefined)).toBe(false);
  });

  it("also holds for every workspace of an account that is going away", () => {
    removedByUser.markAccount("acct-1");
    expect(goingAway("ws-other", "acct-1")).toBe(true);
    expect(goingAway("ws-other", "acct-2")).toBe(false);
  });
});
