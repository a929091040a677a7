// Colouring code blocks by language ("codeHighlight"): grammars load in
// tiers on first use, results are cached per code block node, and a change
// outside code blocks only maps the decorations.
import { Extension } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { rangedDecorations } from "../views/rangedDecorations";
import { codeCaretPlugin } from "./caret";
import { afterNextPaint } from "../views/afterPaint";
import { LANGUAGES, findLanguage, type Language } from "./languages";
import "./code.css";

export const MAX_HIGHLIGHT_CHARS = 60000;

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

export const codeHighlightKey = new PluginKey<DecorationSet>("codeHighlight");
const REDO = "codeHighlightRedo";

export const CodeHighlight = Extension.create({
  name: "codeHighlight",
  addProseMirrorPlugins() {
    let view: EditorView | null = null;
    const loader = new GrammarLoader(() => {
      if (view && !view.isDestroyed) view.dispatch(view.state.tr.setMeta(REDO, true).setMeta("addToHistory", false));
    });
    return [
      new Plugin<DecorationSet>({
        key: codeHighlightKey,
        state: rangedDecorations((doc, from, to) => decorationsBetween(doc, from, to, loader), (tr) => tr.getMeta(REDO) === true),
        view(v) {
          view = v;
          return { destroy: () => void (view = null) };
        },
        props: {
          decorations: (state) => codeHighlightKey.getState(state),
        },
      }),
      codeCaretPlugin(),
    ];
  },
});
