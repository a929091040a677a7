// Which stored user document becomes a given user's when a workspace changes
// hands (a restored copy, an upload under an account): none when that user
// already has one, the only one there is, or else the one with most history.
import * as Y from "yjs";

/** The sum of the clocks in an update's state vector: how much history it holds. */
export function historySize(state: Uint8Array): number {
  let sum = 0;
  for (const clock of Y.decodeStateVector(Y.encodeStateVectorFromUpdate(state)).values()) sum += clock;
  return sum;
}

export interface StoredUserDoc {
  userId: string;
  state: Uint8Array;
}

/** The state the target user's document is made from, or null when nothing is to be made. */
export function adoptedUserState(users: readonly StoredUserDoc[], targetId: string): Uint8Array | null {
  if (users.length === 0 || users.some((u) => u.userId === targetId)) return null;
  if (users.length === 1) return users[0].state;
  let largest = users[0];
  let largestSize = historySize(largest.state);
  for (const u of users.slice(1)) {
    const size = historySize(u.state);
    if (size > largestSize) (largest = u), (largestSize = size);
  }
  return largest.state;
}
