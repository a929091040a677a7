// Reading numbers typed in the viewer's locale and showing them in a
// property's number format.
import type { NumberSettings } from "./types";

interface Separators {
  decimal: string;
  group: string;
}

const separatorCache = new Map<string, Separators>();

/** The locale's decimal and group separators, read from how it writes 12345.6. */
export function localeSeparators(locale: string): Separators {
  let s = separatorCache.get(locale);
  if (!s) {
    s = { decimal: ".", group: "," };
    try {
      for (const part of new Intl.NumberFormat(locale).formatToParts(12345.6)) {
        if (part.type === "decimal") s.decimal = part.value;
        else if (part.type === "group") s.group = part.value;
      }
    } catch {
      // an unknown locale keeps the defaults
    }
    separatorCache.set(locale, s);
  }
  return s;
}

// What may stand before or after the digits: currency and percent signs and
// the like, but no letters, digits, signs or brackets.
const AFFIX = /^[^\p{L}\p{N}.\-−()]*$/u;

/**
 * The number a text reads as in the locale, or null. Group separators are
 * ignored, a leading minus or surrounding brackets make it negative, and
 * symbols before or after the digits ($12, 50 %) are allowed; letters or
 * anything else between the digits ("12abc34", "1e5") refuse the text.
 */
export function parseNumberText(text: string, locale = "en-US"): number | null {
  const { decimal, group } = localeSeparators(locale);
  let s = text.replace(/\s+/g, "");
  if (s === "") return null;
  let negative = false;
  if (s.startsWith("-") || s.startsWith("−")) {
    negative = true;
    s = s.slice(1);
  } else if (s.startsWith("(") && s.endsWith(")") && s.length > 2) {
    negative = true;
    s = s.slice(1, -1);
  }
  const groupChar = group.replace(/\s+/g, "");
  if (groupChar !== "") s = s.split(groupChar).join("");
  if (decimal !== ".") s = s.replace(decimal, ".");
  const m = /^([^\d.]*)(\d*(?:\.\d*)?)([^\d.]*)$/.exec(s);
  if (!m || !/\d/.test(m[2]) || !AFFIX.test(m[1]) || !AFFIX.test(m[3])) return null;
  const value = Number(m[2]);
  if (!Number.isFinite(value)) return null;
  return negative ? -value : value;
}

const formatters = new Map<string, Intl.NumberFormat | null>();

function formatter(key: string, make: () => Intl.NumberFormat): Intl.NumberFormat | null {
  if (!formatters.has(key)) {
    try {
      formatters.set(key, make());
    } catch {
      formatters.set(key, null);
    }
  }
  return formatters.get(key) ?? null;
}

function grouped(locale: string, grouping: boolean): Intl.NumberFormat {
  return (
    formatter(`${locale}|${grouping}`, () =>
      new Intl.NumberFormat(locale, { useGrouping: grouping, maximumFractionDigits: 20 }),
    ) ?? new Intl.NumberFormat("en-US", { useGrouping: grouping, maximumFractionDigits: 20 })
  );
}

function currencyFormat(locale: string, currency: string): Intl.NumberFormat | null {
  return formatter(`${locale}|cur|${currency}`, () => {
    try {
      return new Intl.NumberFormat(locale, { style: "currency", currency, maximumFractionDigits: 2 });
    } catch (e) {
      // Currencies whose own minimum is above two digits.
      if (!/^[A-Za-z]{3}$/.test(currency)) throw e;
      return new Intl.NumberFormat(locale, {
        style: "currency",
        currency,
        minimumFractionDigits: 0,
        maximumFractionDigits: 2,
      });
    }
  });
}

/** The display text of a number in a property's number format. */
export function formatNumber(value: number, settings: NumberSettings | undefined, locale = "en-US"): string {
  const format = settings?.format ?? "plain";
  switch (format) {
    case "commas":
      return grouped(locale, true).format(value);
    case "percent":
      return grouped(locale, true).format(value) + "%";
    case "currency": {
      const f = currencyFormat(locale, settings?.currency ?? "USD");
      return f ? f.format(value) : grouped(locale, true).format(value);
    }
    default:
      return grouped(locale, false).format(value);
  }
}
