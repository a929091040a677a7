// The cookie that remembers this page's store id, and the local-storage
// marker that says a store with workspaces exists. Failures of either
// storage are ignored: nothing is read, nothing is written.
import { pageStorage } from "@/platform/local-storage";

export const STORE_MARKER_KEY = "qv:store";

interface PageAddress {
  protocol: string;
  port: string;
}

interface CookieJar {
  cookie: string;
}

const defaultAddress = (): PageAddress | undefined => (typeof location === "undefined" ? undefined : location);
const defaultJar = (): CookieJar | undefined => (typeof document === "undefined" ? undefined : document);

/** "qv_store_" + the scheme without ":" + "_" + the port (443 for https, 80 otherwise, when none is given). */
export function storeCookieName(address: PageAddress): string {
  const scheme = address.protocol.replace(/:$/, "");
  const port = address.port || (scheme === "https" ? "443" : "80");
  return `qv_store_${scheme}_${port}`;
}

function attributes(address: PageAddress): string {
  return `Path=/; SameSite=Strict${address.protocol === "https:" ? "; Secure" : ""}`;
}

function readNamed(jar: CookieJar, name: string): string | undefined {
  for (const part of jar.cookie.split(";")) {
    const at = part.indexOf("=");
    if (at < 0 || part.slice(0, at).trim() !== name) continue;
    try {
      return decodeURIComponent(part.slice(at + 1).trim());
    } catch {
      return undefined;
    }
  }
  return undefined;
}

export function readStoreCookie(address = defaultAddress(), jar = defaultJar()): string | undefined {
  if (!address || !jar) return undefined;
  try {
    return readNamed(jar, storeCookieName(address));
  } catch {
    return undefined;
  }
}

export function writeStoreCookie(storeId: string, address = defaultAddress(), jar = defaultJar()): void {
  if (!address || !jar) return;
  try {
    jar.cookie = `${storeCookieName(address)}=${encodeURIComponent(storeId)}; ${attributes(address)}`;
  } catch {
    // No cookie store.
  }
}

/** Whether a cookie written now can be read back. */
export function storeCookieWorks(address = defaultAddress(), jar = defaultJar()): boolean {
  if (!address || !jar) return false;
  try {
    const name = `${storeCookieName(address)}_t`;
    jar.cookie = `${name}=1; ${attributes(address)}`;
    const works = readNamed(jar, name) === "1";
    jar.cookie = `${name}=; Max-Age=0; ${attributes(address)}`;
    return works;
  } catch {
    return false;
  }
}


/** Records that this store holds workspaces. */
export function writeStoreMarker(storeId: string): void {
  try {
    pageStorage()?.setItem(STORE_MARKER_KEY, storeId);
  } catch {
    // Ignored.
  }
}

/** Removes the marker when it still names this store. */
export function clearStoreMarker(storeId: string): void {
  try {
    const s = pageStorage();
    if (s?.getItem(STORE_MARKER_KEY) === storeId) s.removeItem(STORE_MARKER_KEY);
  } catch {
    // Ignored.
  }
}
