// Numbers as spreadsheets write them in CSV cells: a sign, one currency
// symbol, thousands commas, decimals and a percent sign, or an amount in
// parentheses for a negative one.

export type CurrencySymbol = "$" | "€" | "£" | "¥";

export interface CsvNumber {
  value: number;
  symbol: CurrencySymbol | null;
  percent: boolean;
  commas: boolean;
}

const BODY = /^([+-])?([$€£¥])?([+-])?((?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d+)?|\.\d+)(%)?$/;

function parseBody(text: string, allowSign: boolean): CsvNumber | null {
  const m = BODY.exec(text);
  if (!m) return null;
  const [, sign1, symbol, sign2, digits, percent] = m;
  if (sign1 && sign2) return null;
  const sign = sign1 ?? sign2;
  if (sign && !allowSign) return null;
  const value = Number(digits.replace(/,/g, "")) * (sign === "-" ? -1 : 1);
  if (!Number.isFinite(value)) return null;
  return { value, symbol: (symbol as CurrencySymbol | undefined) ?? null, percent: percent === "%", commas: digits.includes(",") };
}

/** The number a cell's text stands for, or null when it is not one. */
export function parseCsvNumber(text: string): CsvNumber | null {
  const t = text.trim();
  if (t === "") return null;
  if (t.startsWith("(") && t.endsWith(")")) {
    const inner = parseBody(t.slice(1, -1).trim(), false);
    return inner ? { ...inner, value: -inner.value } : null;
  }
  return parseBody(t, true);
}
