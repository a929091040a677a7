import { describe, expect, it } from "vitest";
import { resetExplanation, waitingBannerText } from "@/e2ee/key-texts";

describe("reset texts", () => {
  it.each([
    [0, true, "You get a new key and passphrase. In each workspace, a member who has the keys must approve you again."],
    [1, true, "1 encrypted page in Team stays locked for you until a member who has the keys approves you again."],
    [3, true, "3 encrypted pages in Team stay locked for you until a member who has the keys approves you again."],
    [1, false, "Nobody else has the keys to Team: its 1 encrypted page will be unreadable for everyone, for good."],
    [2, false, "Nobody else has the keys to Team: its 2 encrypted pages will be unreadable for everyone, for good."],
  ])("%i pages, another keyholder %s", (n, other, text) => expect(resetExplanation(n, "Team", other)).toBe(text));
});

describe("approval banner text", () => {
  it.each([
    [[], null],
    [["Ann"], "Ann is waiting for access to encrypted pages."],
    [[null], "Someone is waiting for access to encrypted pages."],
    [["Ann", "Bo", null], "Ann and 2 more are waiting for access to encrypted pages."],
  ])("%o", (names, text) => expect(waitingBannerText(names)).toBe(text));
});
