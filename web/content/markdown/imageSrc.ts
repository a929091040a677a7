// Picture addresses the program accepts from outside input.
import { isBlobRef } from "@/content/blocks/attachment";
import { hrefScheme } from "@/content/blocks/hrefs";

const DATA_IMAGE = /^data:image\/(?:png|jpeg|gif|webp|avif)[;,]/i;

/** No scheme, http or https, a data address of a common picture type, or a stored picture. */
export function isSafeImageSrc(src: string): boolean {
  const scheme = hrefScheme(src);
  if (scheme === null || scheme === "http" || scheme === "https") return true;
  if (scheme === "data") return DATA_IMAGE.test(src.replace(/[\u0000-\u0020]/g, ""));
  return isBlobRef(src);
}
