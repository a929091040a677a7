// Shared reading of a record's leading version byte and size rule.
import { NONCE_BYTES, TAG_BYTES } from "@/e2ee/constants";
import { badFormat, badInput, unsupported } from "@/e2ee/errors";

export interface Layout {
  version: number;
  /** Bytes before the nonce, version included. */
  header: number;
  /** Exact plaintext length, or undefined when it may vary. */
  plain?: number;
  versionMessage: string;
  sizeMessage: string;
}

/** Smallest record of a layout: header, nonce and tag around `plain` bytes. */
export const minimumSize = (layout: Layout): number =>
  layout.header + NONCE_BYTES + TAG_BYTES + (layout.plain ?? 0);

/**
 * Checks the type, version byte and size of a record. Empty data is short;
 * otherwise the version is read first, so a newer record with another layout
 * is reported as unsupported rather than malformed.
 */
export function checkLayout(record: unknown, layout: Layout): Uint8Array {
  if (!(record instanceof Uint8Array)) throw badInput("A record is a byte array");
  if (record.length === 0) throw badFormat(layout.sizeMessage);
  if (record[0] !== layout.version) throw unsupported(layout.versionMessage);
  const size = minimumSize(layout);
  const fits = layout.plain === undefined ? record.length >= size : record.length === size;
  if (!fits) throw badFormat(layout.sizeMessage);
  return record;
}
