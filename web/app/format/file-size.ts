const UNITS = ["KB", "MB", "GB", "TB"] as const;

/** A byte count by 1024s: "1023 B", "1.5 KB", "10 KB", up to TB; one decimal below 10. */
export function formatFileSize(bytes: number): string {
  const size = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  if (size < 1024) return `${Math.round(size)} B`;
  let value = size;
  let unit = -1;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const tenths = Math.round(value * 10) / 10;
  const text = tenths < 10 ? tenths.toFixed(1) : String(Math.round(value));
  return `${text} ${UNITS[unit]}`;
}
