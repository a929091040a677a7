// People named by id, e-mail address or name.
import { splitList } from "../cells";
import { AgentInputError, quote } from "./errors";

export interface Member {
  id: string;
  email: string;
  name: string;
}

const describe = (m: Member): string => `${m.name} (${m.email})`;

/** The member ids of the names, in order and without duplicates; null for no names. */
export function resolvePeople(names: readonly string[], members: readonly Member[]): string[] | null {
  const ids: string[] = [];
  const unknown: string[] = [];
  for (const raw of names) {
    const name = raw.trim();
    if (name === "") continue;
    let hit: Member | undefined = members.find((m) => m.id === name);
    if (!hit) {
      const byMail = members.filter((m) => m.email.toLowerCase() === name.toLowerCase());
      if (byMail.length === 1) hit = byMail[0];
    }
    if (!hit) {
      const byName = members.filter((m) => m.name.trim().toLowerCase() === name.toLowerCase());
      if (byName.length > 1) {
        throw new AgentInputError(
          "INVALID_CELL",
          `${quote(name)} matches ${byName.map(describe).join(" and ")}. Use an email address.`,
        );
      }
      hit = byName[0];
    }
    if (!hit) unknown.push(name);
    else if (!ids.includes(hit.id)) ids.push(hit.id);
  }
  if (unknown.length) {
    const list = members.length ? members.map(describe).join(", ") : "(none)";
    throw new AgentInputError("INVALID_CELL", `Unknown ${unknown.map(quote).join(", ")}. Members: ${list}`);
  }
  return ids.length ? ids : null;
}

export const peopleFromText = (text: string, members: readonly Member[]): string[] | null =>
  resolvePeople(splitList(text), members);
