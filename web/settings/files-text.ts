// The texts of Settings → Storage → Files for this device.
import { formatFileSize } from "@/app/format/file-size";
import type { BlobStats } from "@/store/blob-gc";
import type { GcRunResult } from "@/store/blob-gc-driver";

const files = (n: number) => `${n} ${n === 1 ? "file" : "files"}`;

/** "This device: 3 files, 1.2 MB · 1 unused (300 KB), first deleted after 2 Feb 2027". */
export function deviceFilesText(stats: BlobStats, locale: string): string {
  let text = `This device: ${files(stats.count)}, ${formatFileSize(stats.bytes)}`;
  if (stats.unused > 0) {
    text += ` · ${stats.unused} unused (${formatFileSize(stats.unusedBytes)})`;
    if (stats.nextDeleteAt !== null) {
      const date = new Date(stats.nextDeleteAt).toLocaleDateString(locale, { day: "numeric", month: "short", year: "numeric" });
      text += `, first deleted after ${date}`;
    }
  }
  return text;
}

/** What "Free now" reports: the freed size, why nothing was freed, or that the check was incomplete. */
export function freeNowText(result: GcRunResult | undefined, unusedBefore: number): { ok: boolean; text: string } {
  if (result && result.status === "ok" && "deleted" in result) {
    if (result.deleted > 0) return { ok: true, text: `Freed ${formatFileSize(result.freedBytes)}` };
    return {
      ok: true,
      text: unusedBefore === 0 ? "Nothing to free: every file here is in use." : "Nothing to free: unused files here aren't on a server yet.",
    };
  }
  return { ok: false, text: "Couldn't check every page, so nothing was deleted. Try again later." };
}
