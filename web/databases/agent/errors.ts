// Refusals of the assistant's input, written for the model to correct itself.
import type { Property } from "../types";

export type AgentInputCode = "INVALID_CELL" | "INVALID_INPUT";

export class AgentInputError extends Error {
  readonly code: AgentInputCode;
  constructor(code: AgentInputCode, message: string) {
    super(message);
    this.name = "AgentInputError";
    this.code = code;
  }
}

export const quote = (v: unknown): string => `"${typeof v === "string" ? v : JSON.stringify(v)}"`;
export const NAME_LIMIT = 100;
export const OPTION_LIMIT = 200;
export const PROPERTY_LIMIT = 100;

/** The property by id, else by trimmed name ignoring case. */
export function findProperty(props: readonly Property[], ref: unknown, code: AgentInputCode = "INVALID_CELL"): Property {
  if (typeof ref === "string") {
    const byId = props.find((p) => p.id === ref);
    if (byId) return byId;
    const name = ref.trim().toLowerCase();
    const byName = props.find((p) => p.name.trim().toLowerCase() === name);
    if (byName) return byName;
  }
  const list = props.map((p) => `${p.name} (${p.type})`).join(", ");
  throw new AgentInputError(code, `Unknown property ${quote(ref)}. Valid properties: ${list}`);
}

export const optionNames = (p: Property): string => (p.options.length ? p.options.map((o) => o.name).join(", ") : "(none)");

/** "Invalid value "…" for Name (type). " and a hint. */
export function invalidCell(p: Property, value: unknown, hint: string): AgentInputError {
  return new AgentInputError("INVALID_CELL", `Invalid value ${quote(value)} for ${p.name} (${p.type}). ${hint}`);
}
