// The texts a page shows for a failed auth request, by where it failed.
import { AuthRequestError } from "@/accounts/auth-request-error";

export type AuthContext = "sign-in" | "sign-up" | "change-password" | "reset-password" | "other";

export const CANT_REACH = "Can't reach the server. Check your connection and try again.";
export const TOO_MANY = "Too many tries. Wait a minute.";
export const UNVERIFIED = "Check your inbox to verify your email, then sign in.";
export const MEMBER_LIMIT = "This server has reached its member limit. Ask the server admin.";
export const SIGNUP_CLOSED = "Sign-up is closed on this server";
export const PASSWORD_RULE = "Use at least 10 characters for the password";
export const MIN_PASSWORD_LENGTH = 10;

export function authErrorText(err: unknown, context: AuthContext): string {
  if (!(err instanceof AuthRequestError)) return "Something went wrong. Try again.";
  const { status, code, message } = err;
  if (status === 0) return CANT_REACH;
  if (status === 429) return TOO_MANY;
  if (status >= 500) return "The server had a problem. Try again in a moment.";
  if (code === "EMAIL_NOT_VERIFIED") return UNVERIFIED;
  switch (context) {
    case "sign-in":
      return "Email or password is wrong";
    case "sign-up":
      if (code === "ADMIN_EXISTS") return "An admin already exists";
      if (code === "MEMBER_LIMIT") return MEMBER_LIMIT;
      if (code === "SIGNUP_CLOSED" || status === 403) return SIGNUP_CLOSED;
      if (code === "USER_ALREADY_EXISTS" || code === "USER_ALREADY_EXISTS_USE_ANOTHER_EMAIL" || status === 422)
        return "An account with this email already exists";
      if (code === "PASSWORD_TOO_SHORT") return PASSWORD_RULE;
      if (code === "INVALID_EMAIL") return "Enter a valid email address";
      return message;
    case "change-password":
      if (code === "INVALID_PASSWORD") return "The current password is wrong";
      if (code === "PASSWORD_TOO_SHORT") return "Use at least 10 characters for the new password";
      return message;
    case "reset-password":
      if (code === "INVALID_TOKEN") return "This link has expired or was already used";
      if (code === "PASSWORD_TOO_SHORT") return "Use at least 10 characters for the new password";
      return message;
    default:
      return message;
  }
}

/** Whether the error is the one a sign-in gets for an unverified e-mail. */
export function isUnverified(err: unknown): boolean {
  return err instanceof AuthRequestError && err.code === "EMAIL_NOT_VERIFIED";
}
