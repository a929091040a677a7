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

const currencyCodes: ReadonlySet<string> | null = (() => {
  try {
    const list = (Intl as unknown as { supportedValuesOf?: (k: string) => string[] }).supportedValuesOf?.("currency");
    return list && list.length ? new Set(list) : null;
  } catch {
    return null;
  }
})();

const symbolCache = new Map<string, Set<string>>();

/** The currency signs with letters the locale writes ("kr", "CHF", "US$"), as `formatNumber` shows them. */
function currencySymbols(locale: string): Set<string> {
  let set = symbolCache.get(locale);
  if (set) return set;
  set = new Set();
  for (const code of currencyCodes ?? []) {
    for (const currencyDisplay of ["symbol", "narrowSymbol"] as const) {
      try {
        const part = new Intl.NumberFormat(locale, { style: "currency", currency: code, currencyDisplay })
          .formatToParts(1)
          .find((x) => x.type === "currency")?.value;
        if (part && /\p{L}/u.test(part)) set.add(part.replace(/\s+/g, ""));
      } catch {
        // a currency the runtime cannot write
      }
    }
  }
  symbolCache.set(locale, set);
  return set;
}

/** Whether what stands beside the digits may: symbols, a currency's three-letter code, or a currency sign of the locale. */
function affixOk(affix: string, locale: string): boolean {
  if (AFFIX.test(affix)) return true;
  // A code or sign, possibly with a symbol such as a percent or a dot of its own around it.
  const core = affix.replace(/^[^\p{L}]*|[^\p{L}$€£¥]*$/gu, "");
  if (!AFFIX.test(affix.replace(core, ""))) return false;
  if (/^[A-Z]{3}$/.test(core) && (currencyCodes ? currencyCodes.has(core) : true)) return true;
  return currencySymbols(locale).has(core);
}

/**
 * The number a text reads as in the locale, or null. Group separators are
 * ignored, a leading minus or surrounding brackets make it negative, and
 * symbols before or after the digits ($12, 50 %) are allowed, and so is a
 * currency before or after them as its code ("USD 12") or as the locale
 * writes it ("12,00 kr"); other letters ("12k") or anything between the
 * digits ("12abc34", "1e5") refuse the text.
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
  // A sign may also follow a currency written first ("CHF-1'234.50").
  const signed = !negative ? /^([^\d.\-−()]+)[-−](?=[\d.])/.exec(s) : null;
  if (signed) {
    negative = true;
    s = signed[1] + s.slice(signed[0].length);
  }
  const groupChar = group.replace(/\s+/g, "");
  if (groupChar !== "") s = s.split(groupChar).join("");
  if (decimal !== ".") s = s.replace(decimal, ".");
  const m = /^([^\d.]*)(\d*(?:\.\d*)?)([^\d.]*)$/.exec(s);
  if (!m || !/\d/.test(m[2]) || !affixOk(m[1], locale) || !affixOk(m[3], locale)) return null;
  if (m[1] !== "" && m[3] !== "" && !(AFFIX.test(m[1]) && AFFIX.test(m[3]))) return null;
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
