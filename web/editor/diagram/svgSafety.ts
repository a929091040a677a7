// The safety check for diagram SVG before it is adopted into a page: no
// scripts, event handlers, foreign content, animation, outside links or
// outside resources pulled in through CSS.

const REFUSED_ELEMENTS = new Set(["script", "foreignobject", "iframe", "animate", "animatemotion", "animatetransform", "set"]);

/** Attributes whose value is read as CSS or may hold url() references. */
const CSS_ATTRIBUTES = new Set([
  "style", "fill", "stroke", "filter", "marker", "marker-start", "marker-mid", "marker-end", "mask", "clip-path",
  "cursor", "src", "background", "background-image", "list-style", "list-style-image", "content", "border-image",
]);

/** CSS text with comments removed and escapes decoded, in lower case. */
export function decodeCss(text: string): string {
  return text
    .replace(/\/\*[\s\S]*?(\*\/|$)/g, "")
    .replace(/\\([0-9a-fA-F]{1,6})[ \t\n\r\f]?/g, (_m, hex: string) => {
      const code = Number.parseInt(hex, 16);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : "\uFFFD";
    })
    .replace(/\\(.)/g, "$1")
    .toLowerCase();
}

/** Whether CSS text pulls in anything from outside the document. */
export function unsafeCss(text: string): boolean {
  const css = decodeCss(text);
  if (css.includes("@import") || css.includes("image-set(")) return true;
  const urls = /url\s*\(\s*(['"]?)\s*(.?)/g;
  for (let m = urls.exec(css); m; m = urls.exec(css)) if (m[2] !== "#") return true;
  return false;
}

export type SvgVerdict = { ok: true; svg: SVGSVGElement } | { ok: false; reason: string };

/** Parses SVG text and checks it; an accepted document's root is returned for adoption. */
export function checkSvg(text: string): SvgVerdict {
  let doc: Document;
  try {
    doc = new DOMParser().parseFromString(text, "image/svg+xml");
  } catch {
    return { ok: false, reason: "does not parse" };
  }
  const root = doc.documentElement;
  if (!root || doc.getElementsByTagName("parsererror").length > 0) return { ok: false, reason: "parse error" };
  if (root.localName.toLowerCase() !== "svg") return { ok: false, reason: "not an svg document" };
  const all = [root, ...Array.from(root.getElementsByTagName("*"))];
  for (const el of all) {
    const name = el.localName.toLowerCase();
    if (REFUSED_ELEMENTS.has(name)) return { ok: false, reason: `element ${name}` };
    if (name === "style" && unsafeCss(el.textContent ?? "")) return { ok: false, reason: "style element" };
    for (const attr of Array.from(el.attributes)) {
      const attrName = attr.localName.toLowerCase();
      if (attrName.startsWith("on")) return { ok: false, reason: `attribute ${attr.name}` };
      if (attrName === "href" && !attr.value.trim().startsWith("#")) return { ok: false, reason: "outside link" };
      if (CSS_ATTRIBUTES.has(attrName) && unsafeCss(attr.value)) return { ok: false, reason: `attribute ${attr.name}` };
    }
  }
  return { ok: true, svg: root as unknown as SVGSVGElement };
}
