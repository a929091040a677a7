// Markdown-style shortcuts typed into the editor: block rules at the start of
// a paragraph ("# ", "- ", "1. ", "[] ", ">> ", "> ", "```", "---", "$$ "),
// and mark rules inline ("**bold**", "*italic*", "~~strike~~", "`code`",
// "$equation$").
import { Extension, InputRule, markInputRule } from "@tiptap/core";
import { TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import type { Node as PMNode } from "@tiptap/pm/model";
import { setBlocksType, type BlockTypeTarget } from "./blockTransform";

type Range = { from: number; to: number };

/** The paragraph the rule was typed in, and its container's position; null elsewhere. */
function paragraphAt(state: EditorState, range: Range): { paragraph: PMNode; containerPos: number } | null {
  const $from = state.doc.resolve(range.from);
  const paragraph = $from.parent;
  if (paragraph.type.name !== "paragraph" || $from.depth < 2) return null;
  if ($from.node($from.depth - 1).type.name !== "blockContainer") return null;
  if (range.from !== $from.start()) return null;
  return { paragraph, containerPos: $from.before($from.depth - 1) };
}

function blockRule(find: RegExp, target: (match: RegExpMatchArray) => BlockTypeTarget | null): InputRule {
  return new InputRule({
    find,
    handler: ({ state, range, match }) => {
      const at = paragraphAt(state, range);
      const wanted = at ? target(match) : null;
      if (!at || !wanted) return null;
      const tr = state.tr.delete(range.from, range.to);
      setBlocksType(tr, [at.containerPos], wanted);
    },
  });
}

/** Replaces the whole paragraph with an atom block and puts the caret in a new paragraph after it. */
function atomRule(find: RegExp, make: (state: EditorState) => PMNode | null, meta?: string): InputRule {
  return new InputRule({
    find,
    handler: ({ state, range }) => {
      const at = paragraphAt(state, range);
      if (!at) return null;
      // The rule text must be all the paragraph holds.
      if (at.paragraph.content.size !== range.to - range.from) return null;
      const node = make(state);
      if (!node) return null;
      const schema = state.schema;
      const tr: Transaction = state.tr;
      const container = state.doc.nodeAt(at.containerPos)!;
      const contentPos = at.containerPos + 1;
      tr.replaceWith(contentPos, contentPos + container.firstChild!.nodeSize, node);
      const afterContainer = tr.mapping.map(at.containerPos) + tr.doc.nodeAt(tr.mapping.map(at.containerPos))!.nodeSize;
      const next = schema.nodes.blockContainer.create(null, schema.nodes.paragraph.create());
      tr.insert(afterContainer, next);
      tr.setSelection(TextSelection.create(tr.doc, afterContainer + 2));
      if (meta) tr.setMeta(meta, true);
    },
  });
}

export const MarkdownInputRules = Extension.create({
  name: "markdownInputRules",
  addInputRules() {
    const schema = this.editor.schema;
    const rules: InputRule[] = [
      blockRule(/^(#{1,4})\s$/, (m) => ({ type: "heading", attrs: { level: m[1].length } })),
      blockRule(/^[-*]\s$/, () => ({ type: "bulletListItem" })),
      blockRule(/^(\d+)\.\s$/, (m) => {
        const n = Number(m[1]);
        return { type: "numberedListItem", attrs: { start: n === 1 ? null : n } };
      }),
      blockRule(/^\[( |x|X)?\]\s$/, (m) => ({ type: "checkListItem", attrs: { checked: m[1] === "x" || m[1] === "X" } })),
      blockRule(/^>>\s$/, () => ({ type: "toggleListItem" })),
      blockRule(/^>\s$/, () => ({ type: "quote" })),
      new InputRule({
        find: /^```([A-Za-z0-9_+#-]*)\s$/,
        handler: ({ state, range, match }) => {
          const at = paragraphAt(state, range);
          if (!at) return null;
          let plain = true;
          at.paragraph.forEach((child) => {
            if (!child.isText || child.marks.length) plain = false;
          });
          if (!plain) return null;
          const tr = state.tr.delete(range.from, range.to);
          setBlocksType(tr, [at.containerPos], { type: "codeBlock", attrs: { language: match[1] || null } });
        },
      }),
      atomRule(/^---$/, () => schema.nodes.divider?.create() ?? null),
      // The new equation opens its editor at once.
      atomRule(/^\$\$\s$/, () => schema.nodes.equation?.create({ latex: "" }) ?? null, "qvFreshBlock"),
    ];
    const mark = (name: string, find: RegExp) =>
      schema.marks[name] ? [markInputRule({ find, type: schema.marks[name] })] : [];
    rules.push(
      ...mark("bold", /(?:^|\s)(\*\*(?!\s+\*\*)((?:[^*]+))\*\*(?!\s+\*\*))$/),
      ...mark("italic", /(?:^|\s)(\*(?!\s+\*)((?:[^*]+))\*(?!\s+\*))$/),
      ...mark("strike", /(?:^|\s)(~~(?!\s+~~)((?:[^~]+))~~(?!\s+~~))$/),
      ...mark("code", /(?:^|\s)(`(?!\s+`)((?:[^`]+))`(?!\s+`))$/),
    );
    if (schema.nodes.inlineEquation)
      rules.push(
        new InputRule({
          find: /(?:^|\s)\$([^\s$](?:[^$]*[^\s$])?)\$$/,
          handler: ({ state, range, match }) => {
            const $from = state.doc.resolve(range.from);
            if ($from.marks().some((m) => m.type.name === "code") || $from.parent.type.spec.code) return null;
            const start = range.from + match[0].indexOf("$");
            state.tr.replaceWith(start, range.to, schema.nodes.inlineEquation.create({ latex: match[1] }));
          },
        }),
      );
    return rules;
  },
});
