// The page's local storage, or null where there is none or reading it throws
// (storage turned off, a worker, tests without a page).
export function pageStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}
