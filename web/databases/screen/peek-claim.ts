// One peek per page and database: when a page holds several blocks of the
// same database, only the first one mounted shows the peek. Also whether a
// database is shown inside a row's peek, where rows open as pages.
import { createContext, useContext, useEffect, useState, useSyncExternalStore } from "react";

const claims = new Map<string, string[]>();
const listeners = new Set<() => void>();
const tell = () => {
  for (const l of [...listeners]) l();
};

let counter = 0;

/** Whether this block is the first mounted block of the database on the page. */
export function usePeekClaim(pageId: string, dbId: string): boolean {
  const [token] = useState(() => `c${++counter}`);
  const key = `${pageId}\n${dbId}`;
  useEffect(() => {
    claims.set(key, [...(claims.get(key) ?? []), token]);
    tell();
    return () => {
      const rest = (claims.get(key) ?? []).filter((t) => t !== token);
      if (rest.length) claims.set(key, rest);
      else claims.delete(key);
      tell();
    };
  }, [key, token]);
  return useSyncExternalStore(
    (cb) => {
      listeners.add(cb);
      return () => listeners.delete(cb);
    },
    () => claims.get(key)?.[0] === token,
  );
}

export const InPeekContext = createContext(false);
export const useInPeek = (): boolean => useContext(InPeekContext);
