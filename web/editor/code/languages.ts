// The code block's language catalogue: ids, labels, aliases, the grammar
// each uses and the tier whose bundle holds it.

export type LanguageTier = "preloaded" | "common" | "all";

export interface Language {
  id: string;
  label: string;
  tier: LanguageTier;
  aliases: readonly string[];
  /** The highlighter grammar; the id unless stated. */
  grammar: string;
}

type Row = [id: string, label: string, aliases?: string, grammar?: string];

const PRELOADED: Row[] = [
  ["typescript", "TypeScript", "ts tsx mts cts"],
  ["javascript", "JavaScript", "js jsx mjs cjs node"],
  ["json", "JSON", "jsonc json5"],
  ["css", "CSS"],
  ["html", "HTML", "htm xhtml", "xml"],
  ["xml", "XML", "svg plist rss"],
  ["bash", "Bash", "sh zsh"],
  ["python", "Python", "py"],
  ["markdown", "Markdown", "md"],
  ["sql", "SQL"],
  ["go", "Go", "golang"],
  ["rust", "Rust", "rs"],
];

const COMMON: Row[] = [
  ["c", "C", "h"],
  ["cpp", "C++", "c++ cc cxx hpp"],
  ["csharp", "C#", "cs c#"],
  ["java", "Java"],
  ["kotlin", "Kotlin", "kt"],
  ["swift", "Swift"],
  ["php", "PHP"],
  ["ruby", "Ruby", "rb"],
  ["perl", "Perl", "pl"],
  ["lua", "Lua"],
  ["r", "R"],
  ["scss", "SCSS"],
  ["less", "Less"],
  ["yaml", "YAML", "yml"],
  ["toml", "TOML", "", "ini"],
  ["ini", "INI"],
  ["diff", "Diff", "patch"],
  ["shell", "Shell session", "console shellsession"],
  ["makefile", "Makefile", "make mk"],
  ["graphql", "GraphQL", "gql"],
  ["objectivec", "Objective-C", "objc obj-c"],
  ["arduino", "Arduino", "ino"],
  ["vbnet", "VB.NET", "vb"],
  ["wasm", "WebAssembly", "wat"],
  ["mermaid", "Mermaid", "mmd", "plaintext"],
];

const ALL: Row[] = [
  ["dockerfile", "Dockerfile", "docker"],
  ["nginx", "Nginx", "nginxconf"],
  ["powershell", "PowerShell", "ps ps1 pwsh"],
  ["scala", "Scala"],
  ["dart", "Dart"],
  ["haskell", "Haskell", "hs"],
  ["elixir", "Elixir", "ex exs"],
  ["erlang", "Erlang", "erl"],
  ["clojure", "Clojure", "clj"],
  ["ocaml", "OCaml", "ml"],
  ["fsharp", "F#", "fs f#"],
  ["julia", "Julia", "jl"],
  ["latex", "LaTeX", "tex"],
  ["protobuf", "Protocol Buffers", "proto"],
  ["groovy", "Groovy", "gradle"],
  ["lisp", "Lisp"],
  ["scheme", "Scheme", "scm"],
  ["coffeescript", "CoffeeScript", "coffee"],
  ["handlebars", "Handlebars", "hbs"],
  ["nix", "Nix"],
  ["crystal", "Crystal", "cr"],
  ["d", "D"],
  ["fortran", "Fortran", "f90"],
  ["glsl", "GLSL"],
  ["vim", "Vim script", "vimscript"],
];

const entry = (tier: LanguageTier) => ([id, label, aliases = "", grammar]: Row): Language => ({
  id,
  label,
  tier,
  aliases: aliases.split(" ").filter(Boolean),
  grammar: grammar ?? id,
});

export const LANGUAGES: readonly Language[] = [
  ...PRELOADED.map(entry("preloaded")),
  ...COMMON.map(entry("common")),
  ...ALL.map(entry("all")),
];

const byId = new Map(LANGUAGES.map((l) => [l.id, l]));
const byAlias = new Map<string, Language>();
for (const l of LANGUAGES) for (const a of l.aliases) if (!byAlias.has(a)) byAlias.set(a, l);

/** The catalogue entry of a language value (trimmed, any case; an id wins over an alias). */
export function findLanguage(value: string | null | undefined): Language | null {
  if (typeof value !== "string") return null;
  const key = value.trim().toLowerCase();
  if (key === "") return null;
  return byId.get(key) ?? byAlias.get(key) ?? null;
}

export function languageLabel(value: string | null | undefined): string {
  if (value === null || value === undefined || value === "") return "Plain text";
  if (value === "auto") return "Auto-detect";
  return findLanguage(value)?.label ?? value;
}

export function isMermaid(value: string | null | undefined): boolean {
  return findLanguage(value)?.id === "mermaid";
}

export type PickerEntry = { kind: "auto" } | { kind: "plain" } | { kind: "language"; language: Language };

/** The picker's rows for a query: the two special rows, then the matching languages, best matches first. */
export function pickerEntries(query: string): PickerEntry[] {
  const q = query.trim().toLowerCase();
  const out: PickerEntry[] = [];
  if (q === "" || "auto-detect".includes(q)) out.push({ kind: "auto" });
  if (q === "" || "plain text".includes(q)) out.push({ kind: "plain" });
  const first: Language[] = [];
  const rest: Language[] = [];
  for (const l of LANGUAGES) {
    const label = l.label.toLowerCase();
    const matches = q === "" || label.includes(q) || l.id.includes(q) || l.aliases.some((a) => a.startsWith(q));
    if (!matches) continue;
    const strong = q !== "" && (label.startsWith(q) || l.id.startsWith(q) || l.aliases.includes(q));
    (strong ? first : rest).push(l);
  }
  for (const language of [...first, ...rest]) out.push({ kind: "language", language });
  return out;
}
