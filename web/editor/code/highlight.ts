// Colouring code blocks by language ("codeHighlight"): grammars load in
// tiers on first use, results are cached per code block node, and a change
// outside code blocks only maps the decorations. The highlighter reads a
// whole block each time (its state runs from line to line), so typing in a
// long block keeps the block's colours mapped and colours it again after a
// pause, instead of on every key.
import { Extension } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { ReplaceStep } from "@tiptap/pm/transform";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { changedTopLevelRange, replaceInRange } from "../changedRange";
import { codeCaretPlugin } from "./caret";
import { afterNextPaint } from "../views/afterPaint";
import { LANGUAGES, findLanguage, type Language } from "./languages";
import "./code.css";

export const MAX_HIGHLIGHT_CHARS = 60000;
/** Blocks up to this length are coloured again on every edit (about a millisecond). */
export const SYNC_HIGHLIGHT_CHARS = 4000;
/** A longer block is coloured again this long after the last edit, */
export const RECOLOUR_DELAY_MS = 150;
/** and at the latest this long after the first edit it has not been coloured for. */
export const RECOLOUR_MAX_WAIT_MS = 600;

type Lowlight = ReturnType<typeof import("lowlight").createLowlight>;
type Bundle = { grammars: Record<string, unknown> };
type Span = [from: number, to: number, className: string];

interface HastNode {
  type: string;
  value?: string;
  properties?: { className?: string[] | string };
  children?: HastNode[];
}

/** The class spans of a highlighted tree, as offsets into the text. */
export function hastSpans(tree: HastNode): Span[] {
  const spans: Span[] = [];
  let offset = 0;
  const walk = (node: HastNode, classes: string[]) => {
    if (node.type === "text") {
      const len = node.value?.length ?? 0;
      if (classes.length && len) spans.push([offset, offset + len, classes.join(" ")]);
      offset += len;
      return;
    }
    const own = node.properties?.className;
    const next = own ? [...classes, ...(Array.isArray(own) ? own : [own])] : classes;
    for (const child of node.children ?? []) walk(child, next);
  };
  walk(tree, []);
  return spans;
}

const PRELOADED = LANGUAGES.filter((l) => l.tier === "preloaded");

/** Loads grammar bundles once per editor and tells when a grammar arrives. */
export class GrammarLoader {
  lowlight: Lowlight | null = null;
  private common: Promise<Bundle> | null = null;
  private all: Promise<Bundle> | null = null;
  private requested = new Set<string>();
  loads = 0;

  constructor(
    private readonly onGrammar: () => void,
    private readonly importCommon: () => Promise<Bundle & { createLowlight: () => Lowlight }> = () => import("./grammarsCommon"),
    private readonly importAll: () => Promise<Bundle> = () => import("./grammarsAll"),
  ) {}

  registered(grammar: string): boolean {
    return this.lowlight?.registered(grammar) ?? false;
  }

  private commonBundle(): Promise<Bundle> {
    if (!this.common) {
      this.loads++;
      this.common = afterNextPaint().then(this.importCommon).then((mod) => {
        this.lowlight ??= mod.createLowlight();
        for (const l of PRELOADED) this.lowlight.register(l.grammar, mod.grammars[l.grammar] as never);
        return mod;
      });
    }
    return this.common;
  }

  private allBundle(): Promise<Bundle> {
    if (!this.all) {
      this.loads++;
      this.all = afterNextPaint().then(this.importAll);
    }
    return this.all;
  }

  /** Asks for a language's grammar; `onGrammar` is called when it (or the preloaded set) was registered. */
  request(language: Language | "auto"): void {
    const grammar = language === "auto" ? "auto" : language.grammar;
    if (this.requested.has(grammar) || (grammar !== "auto" && this.registered(grammar))) return;
    this.requested.add(grammar);
    const tier = language === "auto" ? "preloaded" : language.tier;
    const work = this.commonBundle().then(async (common) => {
      if (grammar === "auto" || this.registered(grammar)) return;
      const bundle = tier === "all" ? await this.allBundle() : common;
      this.lowlight!.register(grammar, bundle.grammars[grammar] as never);
    });
    work.then(
      () => this.onGrammar(),
      // A failed language may be asked for again; a failed bundle stays failed until reload.
      () => this.requested.delete(grammar),
    );
  }
}

const cache = new WeakMap<PMNode, Span[]>();

/** The spans of one code block, or null when it is not coloured (yet). */
function blockSpans(node: PMNode, loader: GrammarLoader): Span[] | null {
  const value = node.attrs.language as string | null;
  if (!value) return null;
  const text = node.textContent;
  if (text.length > MAX_HIGHLIGHT_CHARS) return null;
  const auto = value.trim().toLowerCase() === "auto";
  const language = auto ? null : findLanguage(value);
  if (!auto && !language) return null;
  const cached = cache.get(node);
  if (cached) return cached;
  if (!loader.lowlight || (language && !loader.registered(language.grammar))) {
    loader.request(language ?? "auto");
    return null;
  }
  const tree = auto
    ? loader.lowlight.highlightAuto(text, { subset: PRELOADED.map((l) => l.grammar) })
    : loader.lowlight.highlight(language!.grammar, text);
  const spans = hastSpans(tree as unknown as HastNode);
  cache.set(node, spans);
  return spans;
}

function decorationsBetween(doc: PMNode, from: number, to: number, loader: GrammarLoader): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === "codeBlock") {
      const spans = blockSpans(node, loader);
      if (spans) for (const [a, b, cls] of spans) out.push(Decoration.inline(pos + 1 + a, pos + 1 + b, { class: cls }));
      return false;
    }
    return !node.isTextblock && !node.isAtom;
  });
  return out;
}

/** The long code blocks in [from, to] not coloured for their present text, as [start, end]. */
function longUncoloured(doc: PMNode, from: number, to: number, loader: GrammarLoader): [number, number][] {
  const out: [number, number][] = [];
  if (!loader.lowlight) return out;
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === "codeBlock") {
      const length = node.textContent.length;
      if (node.attrs.language && !cache.has(node) && length > SYNC_HIGHLIGHT_CHARS && length <= MAX_HIGHLIGHT_CHARS) out.push([pos, pos + node.nodeSize]);
      return false;
    }
    return !node.isTextblock && !node.isAtom;
  });
  return out;
}

interface HighlightState {
  set: DecorationSet;
  /** Positions of code blocks coloured from an earlier text. */
  stale: number[];
}

export const codeHighlightKey = new PluginKey<HighlightState>("codeHighlight");
const REDO = "codeHighlightRedo";
const RECOLOUR = "codeHighlightRecolour";

/** Text typed, pasted or deleted: the steps a long block may be coloured after. */
const editsText = (tr: Transaction) => tr.steps.every((step) => step instanceof ReplaceStep);

function highlightField(loader: GrammarLoader) {
  const full = (doc: PMNode): HighlightState => ({ set: DecorationSet.create(doc, decorationsBetween(doc, 0, doc.content.size, loader)), stale: [] });
  return {
    init: (_config: unknown, state: { doc: PMNode }) => full(state.doc),
    apply(tr: Transaction, prev: HighlightState): HighlightState {
      if (tr.getMeta(REDO) === true) return full(tr.doc);
      if (tr.getMeta(RECOLOUR) === true) {
        let set = prev.set;
        for (const pos of prev.stale) {
          const node = tr.doc.nodeAt(pos);
          if (node?.type.name !== "codeBlock") continue;
          const range = { from: pos, to: pos + node.nodeSize };
          set = replaceInRange(set, tr.doc, range, decorationsBetween(tr.doc, range.from, range.to, loader));
        }
        return { set, stale: [] };
      }
      if (!tr.docChanged) return prev;
      // A change across the whole page (one long code block may be all of it) is redone everywhere.
      const range = changedTopLevelRange(tr) ?? { from: 0, to: tr.doc.content.size };
      let set = prev.set.map(tr.mapping, tr.doc);
      const stale = prev.stale.map((pos) => tr.mapping.map(pos, 1));
      // Long blocks whose text changed keep their colours, mapped with the text; the rest of the range is redone.
      const deferred = editsText(tr) ? longUncoloured(tr.doc, range.from, range.to, loader) : [];
      let from = range.from;
      for (const [start, end] of [...deferred, [range.to, range.to]]) {
        if (start > from) set = replaceInRange(set, tr.doc, { from, to: start }, decorationsBetween(tr.doc, from, start, loader));
        from = Math.max(from, end);
      }
      for (const [start] of deferred) if (!stale.includes(start)) stale.push(start);
      return { set, stale };
    },
  };
}

export const CodeHighlight = Extension.create({
  name: "codeHighlight",
  addProseMirrorPlugins() {
    let view: EditorView | null = null;
    const loader = new GrammarLoader(() => {
      if (view && !view.isDestroyed) view.dispatch(view.state.tr.setMeta(REDO, true).setMeta("addToHistory", false));
    });
    return [
      new Plugin<HighlightState>({
        key: codeHighlightKey,
        state: highlightField(loader),
        view(v) {
          view = v;
          let timer: ReturnType<typeof setTimeout> | null = null;
          let firstStale = 0;
          const recolour = () => {
            timer = null;
            if (view && !view.isDestroyed && codeHighlightKey.getState(view.state)!.stale.length > 0)
              view.dispatch(view.state.tr.setMeta(RECOLOUR, true).setMeta("addToHistory", false));
          };
          return {
            update(current, prevState) {
              const state = codeHighlightKey.getState(current.state)!;
              if (state.stale.length === 0) {
                if (timer) clearTimeout(timer);
                timer = null;
                firstStale = 0;
                return;
              }
              if (state === codeHighlightKey.getState(prevState)) return;
              const now = Date.now();
              if (!firstStale) firstStale = now;
              if (timer) clearTimeout(timer);
              timer = setTimeout(recolour, Math.max(0, Math.min(RECOLOUR_DELAY_MS, firstStale + RECOLOUR_MAX_WAIT_MS - now)));
            },
            destroy() {
              if (timer) clearTimeout(timer);
              view = null;
            },
          };
        },
        props: {
          decorations: (state) => codeHighlightKey.getState(state)!.set,
        },
      }),
      codeCaretPlugin(),
    ];
  },
});
