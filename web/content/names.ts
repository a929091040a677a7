// Document names: "ws:<workspaceId>:<kind>[:<id>]" is the key of every
// collaborative document in the store and on the wire.

export type DocKind = "index" | "user" | "page" | "db" | "epage" | "edb";

export const DOC_KINDS: readonly DocKind[] = ["index", "user", "page", "db", "epage", "edb"];

export type DocNameParts =
  | { kind: "index"; workspaceId: string }
  | { kind: "user"; workspaceId: string; userId: string }
  | { kind: "page" | "db" | "epage" | "edb"; workspaceId: string; id: string };

/** Parts of a document name that carry an `id` field. */
export type IdDocKind = "page" | "db" | "epage" | "edb";

export const NAME_PART_PATTERN = /^[^:\s]+$/;
export const NAME_PART_RULE = 'must not contain ":" or whitespace';

/** A document name part failed the part rule; names the part and the rule. */
export class DocNameError extends Error {
  readonly part: string;
  constructor(part: string, value: unknown) {
    super(`${part} ${NAME_PART_RULE} (got ${JSON.stringify(value)})`);
    this.name = "DocNameError";
    this.part = part;
  }
}

export function isNamePart(value: unknown): value is string {
  return typeof value === "string" && NAME_PART_PATTERN.test(value);
}

function checkPart(part: string, value: unknown): string {
  if (!isNamePart(value)) throw new DocNameError(part, value);
  return value;
}

export function docName(parts: DocNameParts): string {
  const ws = checkPart("workspaceId", parts.workspaceId);
  switch (parts.kind) {
    case "index":
      return `ws:${ws}:index`;
    case "user":
      return `ws:${ws}:user:${checkPart("userId", parts.userId)}`;
    case "page":
    case "db":
    case "epage":
    case "edb":
      return `ws:${ws}:${parts.kind}:${checkPart("id", parts.id)}`;
    default:
      throw new Error(`Unknown doc kind: ${String((parts as { kind: unknown }).kind)}`);
  }
}

function malformed(name: string): Error {
  return new Error(`Malformed doc name: ${name}`);
}

export function parseDocName(name: string): DocNameParts {
  const parts = name.split(":");
  if (parts[0] !== "ws" || parts.length < 3 || parts.length > 4) throw malformed(name);
  if (!parts.slice(1).every(isNamePart)) throw malformed(name);
  const [, workspaceId, kind, last] = parts;
  switch (kind) {
    case "index":
      if (parts.length !== 3) throw malformed(name);
      return { kind, workspaceId };
    case "user":
      if (parts.length !== 4) throw malformed(name);
      return { kind, workspaceId, userId: last };
    case "page":
    case "db":
    case "epage":
    case "edb":
      if (parts.length !== 4) throw malformed(name);
      return { kind, workspaceId, id: last };
    default:
      throw malformed(name);
  }
}

/** Like `parseDocName` but answers null for a malformed name. */
export function tryParseDocName(name: string): DocNameParts | null {
  try {
    return parseDocName(name);
  } catch {
    return null;
  }
}

const SEALED: Partial<Record<DocKind, IdDocKind>> = { page: "epage", db: "edb" };
const PLAIN: Partial<Record<DocKind, IdDocKind>> = { epage: "page", edb: "db" };

export function sealedDocName(name: string): string {
  const p = tryParseDocName(name);
  const kind = p && SEALED[p.kind];
  if (!p || !kind || !("id" in p)) throw new Error(`No sealed form for: ${name}`);
  return docName({ kind, workspaceId: p.workspaceId, id: p.id });
}

export function plainDocName(name: string): string {
  const p = tryParseDocName(name);
  const kind = p && PLAIN[p.kind];
  if (!p || !kind || !("id" in p)) throw new Error(`Not a sealed doc name: ${name}`);
  return docName({ kind, workspaceId: p.workspaceId, id: p.id });
}

/** The prefix every document name of one workspace starts with. */
export function workspacePrefix(workspaceId: string): string {
  return `ws:${checkPart("workspaceId", workspaceId)}:`;
}

export const indexDocName = (workspaceId: string): string => docName({ kind: "index", workspaceId });
export const userDocName = (workspaceId: string, userId: string): string =>
  docName({ kind: "user", workspaceId, userId });
export const pageDocName = (workspaceId: string, id: string): string =>
  docName({ kind: "page", workspaceId, id });
export const dbDocName = (workspaceId: string, id: string): string =>
  docName({ kind: "db", workspaceId, id });
