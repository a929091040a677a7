// Additional data: the domain label, a record type label and the record's
// context, joined by NUL and encoded as UTF-8.
import { utf8, type Bytes } from "@/e2ee/bytes";
import { DOMAIN_LABEL } from "@/e2ee/constants";
import { badInput } from "@/e2ee/errors";

export type AadPart = string | number;

function partText(part: AadPart): string {
  const text = typeof part === "number" ? decimal(part) : part;
  if (typeof text !== "string") throw badInput("Invalid AAD part");
  if (text.includes("\0")) throw badInput("AAD part contains NUL");
  return text;
}

function decimal(n: number): string {
  if (!Number.isSafeInteger(n)) throw badInput("Invalid AAD part");
  return String(n);
}

/** The text parts, NUL-joined, after the domain label and `typeLabel`. */
export function aadText(typeLabel: string, parts: readonly AadPart[]): string {
  return [DOMAIN_LABEL, typeLabel, ...parts].map(partText).join("\0");
}

export function buildAad(typeLabel: string, parts: readonly AadPart[] = []): Bytes {
  return utf8(aadText(typeLabel, parts));
}
