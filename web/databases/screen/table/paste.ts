// What pasting a text into a cell does: the value to write and the notice to show.
import { parseCellText } from "../../cells";
import type { CellValue, Property } from "../../types";
import type { Person } from "../context";
import { TRUNCATED_NOTICE } from "../notices";

export type PasteOutcome = { ok: true; value: CellValue | null; notice?: string } | { ok: false; notice: string };

export function pasteOutcome(p: Property, text: string, locale: string, people: readonly Person[]): PasteOutcome {
  const r = parseCellText(p, text, {
    locale,
    userByName: (name) => people.find((x) => x.name.toLowerCase() === name.trim().toLowerCase())?.id,
  });
  if (r.ok) return r.truncated ? { ok: true, value: r.value, notice: TRUNCATED_NOTICE } : { ok: true, value: r.value };
  if (r.reason === "unknown-option") return { ok: false, notice: `There is no option named ${(r.unknown ?? []).join(", ")}` };
  return { ok: false, notice: `That can't be pasted into a ${p.name} cell` };
}
