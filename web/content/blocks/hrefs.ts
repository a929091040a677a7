// Link address schemes the program accepts from outside input.

// Controls and white space are dropped before the scheme is read, as browsers do.
const IGNORED = /[\u0000-\u0020\u007f-\u009f]/g;
const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):/;

export const WEB_SCHEMES: ReadonlySet<string> = new Set(["http", "https", "mailto", "tel"]);
/** The program's own addresses: page and date links, database links. */
export const OWN_SCHEMES: ReadonlySet<string> = new Set(["qv", "norvane"]);

/** The lower-case scheme of an address, or null when it has none. */
export function hrefScheme(href: string): string | null {
  const m = SCHEME.exec(href.replace(IGNORED, ""));
  return m ? m[1].toLowerCase() : null;
}

/** http, https, mailto or tel. */
export function isWebHref(href: string): boolean {
  const scheme = hrefScheme(href);
  return scheme !== null && WEB_SCHEMES.has(scheme);
}

/**
 * Whether a link address may be kept: no scheme (a relative address), a web
 * scheme, or, when `own` is set, one of the program's own schemes.
 */
export function isAllowedHref(href: string, own = false): boolean {
  const scheme = hrefScheme(href);
  if (scheme === null) return true;
  return WEB_SCHEMES.has(scheme) || (own && OWN_SCHEMES.has(scheme));
}
