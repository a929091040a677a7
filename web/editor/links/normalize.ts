// Link addresses typed into the link editor, made into what a link may hold.
import { isAllowedHref } from "@/content/blocks/hrefs";
import { displayHost } from "../views/webAddress";

const REFUSED = /^(javascript|data|vbscript):/i;
const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;
// A bare host name and port ("localhost:3000") is not a scheme.
const HOST_PORT = /^[a-z0-9.-]+:\d+(?:[/?#]|$)/i;
const EMAIL = /^[^\s@/:]+@[^\s@/:]+\.[^\s@/:]+$/;

/** The address a typed value stands for, or null when it is refused. */
export function normalizeLink(value: string): string | null {
  const text = value.trim();
  if (text === "" || /\s/.test(text) || REFUSED.test(text)) return null;
  let href: string;
  if ((HAS_SCHEME.test(text) && !HOST_PORT.test(text)) || text.startsWith("/") || text.startsWith("#")) href = text;
  else if (EMAIL.test(text)) href = `mailto:${text}`;
  else href = `https://${text}`;
  // What the schema would drop at the next paste (file:, blob: …) is refused here too.
  return isAllowedHref(href, true) ? href : null;
}

/** The host of an address without a leading "www.", or the address itself. */
export function linkHost(href: string): string {
  if (/^mailto:/i.test(href)) return href.slice(7);
  return displayHost(href) || href;
}
