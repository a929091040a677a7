// What lists of other nodes (the daily tasks block) say about encrypted
// databases they cannot open while this device is locked.

/** The note for encrypted sources left out, by their titles. */
export function lockedSourcesText(titles: readonly string[]): string {
  const names = titles.map((t) => `"${t}"`).join(", ");
  return `Tasks from ${names} are end-to-end encrypted. Unlock encrypted pages on this device to see them.`;
}
