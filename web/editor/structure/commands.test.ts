// @vitest-environment happy-dom
import { afterEach, describe, expect, test } from "vitest";
import { dedent, makeEditor, type TestEditor } from "../testing/harness";

let current: TestEditor | null = null;
afterEach(() => {
  current?.destroy();
  current = null;
});

function run(before: string, keys: string[]): string {
  current = makeEditor(dedent(before));
  for (const key of keys) current.press(key);
  return current.outline();
}

// [name, before, keys, after]
const CASES: [string, string, string[], string][] = [
  // Enter
  ["Enter on a node-selected image adds a paragraph after it", "*img\np: x", ["Enter"], "img\np: |\np: x"],
  ["Enter on a node-selected image with children adds a first child", "*img\n  p: a", ["Enter"], "img\n  p: |\n  p: a"],
  ["Enter at the end of a paragraph adds an empty one", "p: ab|", ["Enter"], "p: ab\np: |"],
  ["Enter in code inserts a newline", "code: a|b", ["Enter"], "code: a\\n|b"],
  ["three Enters end a code block without trailing blank lines", "code: x|", ["Enter", "Enter", "Enter"], "code: x\np: |"],
  ["a fence with a language becomes a code block", "p: ```js|", ["Enter"], "code(js): |"],
  ["a bare fence becomes a code block without language", "p: ```|", ["Enter"], "code: |"],
  ["a fence with other characters splits as usual", "p: ```j s|", ["Enter"], "p: ```j s\np: |"],
  ["an empty nested bullet is outdented", "ul: a\n  ul: |", ["Enter"], "ul: a\nul: |"],
  ["an empty top-level bullet becomes a paragraph", "ul: |", ["Enter"], "p: |"],
  ["an empty quote becomes a paragraph", "quote: |", ["Enter"], "p: |"],
  ["an empty paragraph splits", "p: |", ["Enter"], "p\np: |"],
  ["Enter at the start of a heading inserts an empty block above", "h1: |Title", ["Enter"], "p\nh1: |Title"],
  ["Enter at the start of a bullet inserts an empty bullet above", "ul: |a", ["Enter"], "ul\nul: |a"],
  ["a split keeps a continuing list type", "todo: ab|cd", ["Enter"], "todo: ab\ntodo: |cd"],
  ["a split of a heading gives a paragraph", "h2: ab|cd", ["Enter"], "h2: ab\np: |cd"],
  ["a split of a block with children makes the first child", "ul: ab|cd\n  ul: x", ["Enter"], "ul: ab\n  ul: |cd\n  ul: x"],
  // Shift-Enter and Mod-Enter
  ["Shift-Enter inserts a hard break", "p: a|b", ["Shift-Enter"], "p: a\\n|b"],
  ["Shift-Enter in code inserts a newline", "code: a|b", ["Shift-Enter"], "code: a\\n|b"],
  ["Mod-Enter leaves a code block", "code: a|b\np: z", ["Mod-Enter"], "code: ab\np: |\np: z"],
  // Backspace
  ["Backspace removes a node-selected image, its children take its place", "p: a\n*img\n  p: c", ["Backspace"], "p: a|\np: c"],
  ["Backspace on the page's only block leaves an empty paragraph", "*img", ["Backspace"], "p: |"],
  ["Backspace turns a quote into a paragraph, then merges", "p: a\nquote: |b", ["Backspace", "Backspace"], "p: a|b"],
  ["Backspace turns a heading into a paragraph", "h1: |T", ["Backspace"], "p: |T"],
  ["Backspace outdents a nested paragraph", "ul: a\n  p: |b\n  p: c", ["Backspace"], "ul: a\np: |b\n  p: c"],
  ["Backspace at the page start does nothing", "p: |a\np: b", ["Backspace"], "p: |a\np: b"],
  ["Backspace merges into the deepest last block", "ul: a\n  ul: b\np: |c", ["Backspace"], "ul: a\n  ul: b|c"],
  ["Backspace moves the children to the target", "p: a\np: |b\n  p: c", ["Backspace"], "p: a|b\n  p: c"],
  ["Backspace into code flattens hard breaks", "code: x\np: |a\\nb", ["Backspace"], "code: x|a\\nb"],
  ["Backspace after an image removes an empty paragraph and selects the image", "img\np: |", ["Backspace"], "*img"],
  ["Backspace after an image keeps a non-empty paragraph", "img\np: |a", ["Backspace"], "*img\np: a"],
  // Delete
  ["Delete merges the next sibling", "p: a|\np: b", ["Delete"], "p: a|b"],
  ["Delete merges the first child", "p: a|\n  p: b\n    p: c", ["Delete"], "p: a|b\n  p: c"],
  ["Delete merges the next block at an outer level", "ul: a\n  ul: b|\np: c", ["Delete"], "ul: a\n  ul: b|c"],
  ["Delete of an empty block before an image selects the image", "p: |\nimg", ["Delete"], "*img"],
  ["Delete of a non-empty block before an image does nothing", "p: a|\nimg", ["Delete"], "p: a|\nimg"],
  ["Delete at the end of the page does nothing", "p: a|", ["Delete"], "p: a|"],
  ["Delete appends the next block's children", "p: a|\np: b\n  p: c", ["Delete"], "p: a|b\n  p: c"],
  // Tab and Shift-Tab
  ["Tab indents under the previous sibling with children", "p: a\np: b|\n  p: c", ["Tab"], "p: a\n  p: b|\n    p: c"],
  ["Tab on the first block changes nothing", "p: a|\np: b", ["Tab"], "p: a|\np: b"],
  ["Tab in code inserts two spaces", "code: a|", ["Tab"], "code: a  |"],
  ["Shift-Tab outdents, following siblings become children", "p: a\n  p: b|\n  p: c\n    p: d", ["Shift-Tab"], "p: a\np: b|\n  p: c\n    p: d"],
  ["Shift-Tab at the top changes nothing", "p: a|", ["Shift-Tab"], "p: a|"],
];

describe("block structure commands", () => {
  test.each(CASES)("%s", (_name, before, keys, after) => {
    expect(run(before, keys)).toBe(dedent(after));
  });
});
