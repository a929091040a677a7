export const DEFAULT_LOCALE = "en-US";

/** The caller's locale when the runtime accepts it, else "en-US". */
export function formatLocale(locale?: string): string {
  if (!locale) return DEFAULT_LOCALE;
  try {
    return Intl.DateTimeFormat.supportedLocalesOf([locale]).length > 0 ? locale : DEFAULT_LOCALE;
  } catch {
    return DEFAULT_LOCALE;
  }
}

/** The web engine's language when the runtime accepts it, else "en-US". */
export function pageLocale(): string {
  return formatLocale(typeof navigator !== "undefined" ? navigator.language : undefined);
}
