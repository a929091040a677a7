// The one error type of import, export and backups, with the text the
// interface shows for each failure code.

export type TransferErrorCode =
  | "invalid-zip"
  | "zip-slip"
  | "zip-too-many-entries"
  | "zip-too-large"
  | "not-found"
  | "unsupported-format"
  | "cancelled"
  | "locked";

export const TRANSFER_ERROR_TEXTS: Readonly<Record<TransferErrorCode, string>> = {
  "invalid-zip": "That file is not a valid ZIP archive.",
  "zip-slip": "The ZIP archive contains unsafe file paths and was rejected.",
  "zip-too-many-entries": "The ZIP archive has too many files to import at once.",
  "zip-too-large": "The ZIP archive expands past the maximum allowed size.",
  "not-found": "The selected item could not be found.",
  "unsupported-format": "This file format is not supported.",
  cancelled: "The transfer was cancelled.",
  locked: "This is end-to-end encrypted. Unlock encrypted pages on this device to export it.",
};

export class TransferError extends Error {
  override readonly name = "TransferError";
  readonly code: TransferErrorCode;
  /** Whether `message` is what the interface shows instead of the code's text. */
  readonly shown: boolean;

  /** `message` is the detailed text for logs and callers; it defaults to the shown text. */
  constructor(code: TransferErrorCode, message?: string, options?: { cause?: unknown; shown?: boolean }) {
    super(message ?? TRANSFER_ERROR_TEXTS[code], options);
    this.code = code;
    this.shown = options?.shown === true;
  }
}

export function isTransferError(error: unknown): error is TransferError {
  return error instanceof TransferError;
}

/** What the interface shows for a failure: the code's text for a transfer error, else the error's own message. */
export function transferErrorText(error: unknown): string {
  if (error instanceof TransferError) return error.shown ? error.message : (TRANSFER_ERROR_TEXTS[error.code] ?? error.message);
  if (error instanceof Error) return error.message;
  return String(error);
}
