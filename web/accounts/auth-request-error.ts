// The one error every request of the auth client fails with: its message,
// the HTTP status (0 when the server was not reached) and the server's code.
export class AuthRequestError extends Error {
  override readonly name = "AuthRequestError";
  constructor(
    message: string,
    readonly status: number,
    readonly code?: string,
  ) {
    super(message);
  }
}
