// The short notice a screen shows for a failed database action.
import { DatabaseError, TEXT_LIMIT } from "./types";

/** The notice text for an error of a database operation, or null for errors that should pass through. */
export function databaseNotice(error: unknown, locale = "en-US"): string | null {
  if (error instanceof DatabaseError) return error.message;
  if (error instanceof RangeError && /^Text is over \d+ characters$/.test(error.message)) {
    return `That is too long (at most ${new Intl.NumberFormat(locale).format(TEXT_LIMIT)} characters)`;
  }
  return null;
}
