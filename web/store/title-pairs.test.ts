import { describe, expect, it } from "vitest";
import { PAIR_SLOTS, titlePairs } from "@/store/title-pairs";

describe("title pairs", () => {
  it("pairs each word but the last with the text after it, as the tokenizer splits words", () => {
    const cases: [string, [string, string][]][] = [
      ["Solo", []],
      ["  Alpha, beta!  ", [["Alpha", "beta!  "]]],
      ["don't stop", [["don", "t stop"], ["t", "stop"]]],
      // Combining marks stay inside their word, as the tokenizer keeps and folds them.
      ["nai\u0308ve cafe\u0301", [["nai\u0308ve", "cafe\u0301"]]],
      ["x\ue000y z", [["x\ue000y", "z"]]],
    ];
    for (const [title, pairs] of cases) expect(titlePairs(title), title).toEqual(pairs);
  });

  it("stops after the first 63 words", () => {
    const title = Array.from({ length: 70 }, (_, i) => `w${i}`).join(" ");
    const pairs = titlePairs(title);
    expect(pairs).toHaveLength(PAIR_SLOTS - 1);
    expect(pairs.at(-1)).toEqual(["w62", title.slice(title.indexOf("w63"))]);
  });
});
