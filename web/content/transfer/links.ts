// Relative links between exported files, and reading such links back.

function encodeSegment(segment: string): string {
  if (segment === "..") return segment;
  return encodeURIComponent(segment).replace(/\(/g, "%28").replace(/\)/g, "%29");
}

function segments(path: string): string[] {
  return path.split("/").filter((s) => s !== "" && s !== ".");
}

/** The percent-encoded path from the folder of `fromFile` to `toPath` ("." when they are the same). */
export function relativeLink(fromFile: string, toPath: string): string {
  const from = segments(fromFile).slice(0, -1);
  const to = segments(toPath);
  let common = 0;
  while (common < from.length && common < to.length && from[common] === to[common]) common++;
  const parts = [...Array<string>(from.length - common).fill(".."), ...to.slice(common)];
  return parts.length === 0 ? "." : parts.map(encodeSegment).join("/");
}

/**
 * Decodes the percent escapes of a link or file reference, leaving any "%"
 * that does not start a valid escape as it is, so that "50% plan.md" reads
 * back unchanged where a strict decoder would fail.
 */
export function decodePathTolerant(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text.replace(/(?:%[0-9A-Fa-f]{2})+/g, (run) => {
      try {
        return decodeURIComponent(run);
      } catch {
        return run;
      }
    });
  }
}
