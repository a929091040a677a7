// Element slots for the drawn rows of a long table. A row that leaves the window
// hands its slot (and so its elements) to a row that enters, so a scroll frame
// updates a few texts in place instead of building and styling new rows. Slots
// keep their numbers while their rows stay drawn, and the rows are drawn in slot
// order, so nothing already drawn moves in the document either.

/** Gives each key a slot: the slot it had, else the lowest slot no kept key holds. */
export function assignSlots(previous: ReadonlyMap<string, number>, keys: readonly string[]): Map<string, number> {
  const next = new Map<string, number>();
  const used = new Set<number>();
  for (const k of keys) {
    const s = previous.get(k);
    if (s !== undefined && !next.has(k)) {
      next.set(k, s);
      used.add(s);
    }
  }
  let free = 0;
  for (const k of keys) {
    if (next.has(k)) continue;
    while (used.has(free)) free++;
    next.set(k, free);
    used.add(free);
  }
  return next;
}
