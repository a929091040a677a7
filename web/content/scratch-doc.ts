// A Yjs document only its maker holds: a private copy for reading, a page
// body being built, a stored document read for export or indexing.
import * as Y from "yjs";

/**
 * Made with a fixed guid: a new document's own guid takes 32 draws from the
 * system's random source, which adds up when thousands are made in a row.
 * Documents shared as subdocuments need their own guid and are not made here.
 */
export function scratchDoc(): Y.Doc {
  return new Y.Doc({ guid: "scratch" });
}
