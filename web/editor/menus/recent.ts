// The blocks chosen most recently from the "/" menu, kept in local storage.
export const RECENT_KEY = "qv.slash.recent";
const MAX_RECENT = 3;

export function readRecent(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(RECENT_KEY) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    const ids = parsed.filter((v): v is string => typeof v === "string");
    return [...new Set(ids)].slice(0, MAX_RECENT);
  } catch {
    return [];
  }
}

/** Puts `id` first, without repeats, at most three; a failed write is ignored. */
export function recordRecent(id: string, current: readonly string[] = readRecent()): string[] {
  const next = [id, ...current.filter((v) => v !== id)].slice(0, MAX_RECENT);
  try {
    localStorage.setItem(RECENT_KEY, JSON.stringify(next));
  } catch {
    // Storage full or refused: the list lives on in memory.
  }
  return next;
}
