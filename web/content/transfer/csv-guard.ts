// Spreadsheets run a cell that starts with "=", "+", "-", "@", a tab or a
// carriage return as a formula. Such fields are written with a leading
// apostrophe (one more on a run of apostrophes before such a character),
// plain numbers excepted, and reading removes exactly that one, so the
// program's own CSV files come back exactly as they were.

import { parseCsvNumber } from "./csv-number";

const RISKY = /^('*)([=+\-@\t\r].*)$/s;

function risky(field: string): boolean {
  const m = RISKY.exec(field);
  return m !== null && parseCsvNumber(m[2]) === null;
}

/** The field as written to a CSV file. */
export function guardCsvField(field: string): string {
  return risky(field) ? `'${field}` : field;
}

/** The field as read from a CSV file. */
export function unguardCsvField(field: string): string {
  return field.startsWith("'") && risky(field.slice(1)) ? field.slice(1) : field;
}
