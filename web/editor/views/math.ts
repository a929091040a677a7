// Typesetting equations with KaTeX, loaded on first use. Untrusted input:
// no \href or \url targets, bounded macro expansion and rule sizes.
import { afterNextPaint } from "./afterPaint";
type Katex = typeof import("katex").default;

let loading: Promise<Katex> | null = null;

export function loadKatex(): Promise<Katex> {
  if (!loading) {
    loading = afterNextPaint().then(() => Promise.all([import("katex"), import("katex/dist/katex.min.css")])).then(
      ([mod]) => mod.default,
      (error) => {
        // A failed load is tried again on the next request.
        loading = null;
        throw error;
      },
    );
  }
  return loading;
}

export const KATEX_OPTIONS = {
  throwOnError: true,
  strict: "ignore",
  output: "htmlAndMathml",
  trust: false,
  maxExpand: 1000,
  maxSize: 50,
} as const;

export type MathResult = { status: "ready"; html: string } | { status: "error"; message: string };

/** The error text shown for a KaTeX failure, without its "KaTeX parse error:" prefix. */
export function mathErrorText(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return message.replace(/^KaTeX parse error:\s*/, "");
}

export function typeset(katex: Katex, latex: string, display: boolean): MathResult {
  try {
    return { status: "ready", html: katex.renderToString(latex, { ...KATEX_OPTIONS, displayMode: display }) };
  } catch (error) {
    return { status: "error", message: mathErrorText(error) };
  }
}

// Typeset equations by text, so that a page opened again, or an equation
// drawn again as it comes back near the screen, is not typeset again.
const TYPESET_CACHE_SIZE = 300;
const typesetCache = new Map<string, MathResult>();

/** Typesets once KaTeX is there; a failed load reads as an error. */
export async function renderMath(latex: string, display: boolean): Promise<MathResult> {
  const key = (display ? "d" : "i") + latex;
  const known = typesetCache.get(key);
  if (known) {
    typesetCache.delete(key);
    typesetCache.set(key, known);
    return known;
  }
  try {
    const result = typeset(await loadKatex(), latex, display);
    typesetCache.set(key, result);
    if (typesetCache.size > TYPESET_CACHE_SIZE) typesetCache.delete(typesetCache.keys().next().value!);
    return result;
  } catch (error) {
    return { status: "error", message: error instanceof Error ? error.message : "The equation could not be shown." };
  }
}
