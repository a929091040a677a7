// The one error type of the encryption layer: a stable code plus a message.

export type E2eeErrorCode =
  | "bad-format" // malformed stored or received data
  | "bad-input" // the caller passed something invalid
  | "decrypt-failed" // wrong key or tampered data
  | "unsupported-version" // unknown version byte or algorithm
  | "kdf-too-weak"
  | "bad-recovery-key";

export class E2eeError extends Error {
  override readonly name = "E2eeError";
  readonly code: E2eeErrorCode;

  constructor(code: E2eeErrorCode, message: string) {
    super(message);
    this.code = code;
  }
}

export const isE2eeError = (value: unknown, code?: E2eeErrorCode): value is E2eeError =>
  value instanceof E2eeError && (code === undefined || value.code === code);

export const badFormat = (message: string): E2eeError => new E2eeError("bad-format", message);
export const badInput = (message: string): E2eeError => new E2eeError("bad-input", message);
export const unsupported = (message: string): E2eeError => new E2eeError("unsupported-version", message);
export const decryptFailed = (): E2eeError => new E2eeError("decrypt-failed", "Decryption failed");
