// The people a database screen offers in person cells, and the name shown
// for a user id.
import type { Person } from "./context";

export const ME = "Me";
export const UNKNOWN_USER = "Unknown user";

export interface People {
  people: Person[];
  userName(id: string): string;
}

/**
 * The workspace's members when they are known (a server workspace that
 * syncs), with the user added first as "Me" when the list lacks them;
 * otherwise only the user, as "Me".
 */
export function contextPeople(userId: string, members: ReadonlyMap<string, string> | null | undefined): People {
  const people: Person[] = [];
  if (members) for (const [id, name] of members) people.push({ id, name });
  if (!people.some((p) => p.id === userId)) people.unshift({ id: userId, name: ME });
  const byId = new Map(people.map((p) => [p.id, p.name]));
  return { people, userName: (id) => byId.get(id) ?? (id === userId ? ME : UNKNOWN_USER) };
}
