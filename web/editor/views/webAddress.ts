// Web addresses typed for bookmarks and image links.

export const INVALID_ADDRESS = "Enter a valid web address (https://…).";

/**
 * The normalised address, or null when refused: trimmed; empty or with
 * whitespace refused; "https://" put in front when there is no scheme; it
 * must parse, use http or https (https only with `httpsOnly`) and have a host
 * containing "." or equal to "localhost".
 */
export function normalizeWebAddress(input: string, options: { httpsOnly?: boolean } = {}): string | null {
  const text = input.trim();
  if (text === "" || /\s/.test(text)) return null;
  const withScheme = /^[a-z][a-z0-9+.-]*:/i.test(text) && !/^[^:/]+:\d+(\/|$)/.test(text) ? text : `https://${text}`;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    return null;
  }
  const allowed = options.httpsOnly ? ["https:"] : ["http:", "https:"];
  if (!allowed.includes(url.protocol)) return null;
  if (!url.hostname.includes(".") && url.hostname !== "localhost") return null;
  return url.href;
}

/** The host as shown on cards: without a leading "www.". */
export function displayHost(address: string): string {
  try {
    return new URL(address).hostname.replace(/^www\./, "");
  } catch {
    return address;
  }
}
