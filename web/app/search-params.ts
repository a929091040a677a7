// Lenient readers for route search parameters: a value that fails is
// dropped, never an error. The router parses "1" as the number 1, so text
// checks accept numbers where the table says so.

type Raw = Record<string, unknown>;

const nonEmpty = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);
const trimmed = (v: unknown): string | undefined => {
  if (typeof v !== "string") return undefined;
  const t = v.trim();
  return t === "" ? undefined : t;
};
/** A number the router made out of the text, read back as that text. */
const asText = (v: unknown): unknown => (typeof v === "number" && Number.isFinite(v) ? String(v) : v);

function pick<T extends Raw>(out: T): T {
  for (const k of Object.keys(out)) if (out[k] === undefined) delete out[k];
  return out;
}

export const searchValidators = {
  start: (s: Raw) => pick({ verified: nonEmpty(asText(s.verified)), error: nonEmpty(asText(s.error)) }),
  resetPassword: (s: Raw) => pick({ token: nonEmpty(asText(s.token)) }),
  share: (s: Raw) => pick({ title: nonEmpty(asText(s.title)), text: nonEmpty(asText(s.text)), url: nonEmpty(asText(s.url)) }),
  verifyEmail: (s: Raw) => pick({ error: trimmed(asText(s.error)) }),
  folder: (s: Raw) => pick({ folder: nonEmpty(asText(s.folder)) }),
  graph: (s: Raw) => pick({ focus: nonEmpty(asText(s.focus)) }),
  search: (s: Raw) => pick({ q: nonEmpty(asText(s.q)) }),
  settings: (s: Raw) =>
    pick({ delete: asText(s.delete) === "1" ? ("1" as const) : undefined, error: trimmed(asText(s.error)) }),
  page: (s: Raw) => {
    const row = nonEmpty(asText(s.row));
    const db = nonEmpty(asText(s.db));
    const mode = s.mode === "page" || s.mode === "canvas" ? s.mode : undefined;
    return pick({ row: row && db ? row : undefined, db: row && db ? db : undefined, mode });
  },
  database: (s: Raw) => pick({ v: nonEmpty(asText(s.v)), row: nonEmpty(asText(s.row)) }),
};

export type PageSearch = ReturnType<typeof searchValidators.page>;
