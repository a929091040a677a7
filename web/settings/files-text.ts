// The texts of Settings → Storage → Files, for this device and the server.
import { WorkspaceRequestError } from "@/accounts/server";
import { formatFileSize } from "@/app/format/file-size";
import type { ServerFile, ServerFileTotals } from "@/sync/uploads/server-files";
import type { BlobStats } from "@/store/blob-gc";
import type { GcRunResult } from "@/store/blob-gc-driver";

const files = (n: number) => `${n} ${n === 1 ? "file" : "files"}`;

/** Day, short month and year in the page's locale. */
export const shortDate = (at: number | string, locale: string) => new Date(at).toLocaleDateString(locale, { day: "numeric", month: "short", year: "numeric" });

/** "This device: 3 files, 1.2 MB · 1 unused (300 KB), first deleted after 2 Feb 2027". */
export function deviceFilesText(stats: BlobStats, locale: string): string {
  let text = `This device: ${files(stats.count)}, ${formatFileSize(stats.bytes)}`;
  if (stats.unused > 0) {
    text += ` · ${stats.unused} unused (${formatFileSize(stats.unusedBytes)})`;
    if (stats.nextDeleteAt !== null) {
      text += `, first deleted after ${shortDate(stats.nextDeleteAt, locale)}`;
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

/** "4 files, 2.1 MB on the server · 1 unused (300 KB)", or "Files on the server" before the totals are known. */
export function serverSummaryText(totals: ServerFileTotals | undefined): string {
  if (!totals) return "Files on the server";
  let text = `${files(totals.count)}, ${formatFileSize(totals.bytes)} on the server`;
  if (totals.unused > 0) text += ` · ${totals.unused} unused (${formatFileSize(totals.unusedBytes)})`;
  return text;
}

/** "In use", "Unused" or "Unused · deleted after 2 Feb 2027". */
export function fileUseText(file: Pick<ServerFile, "unreferencedAt" | "deleteAfter">, locale: string): string {
  if (file.unreferencedAt === null) return "In use";
  return file.deleteAfter ? `Unused · deleted after ${shortDate(file.deleteAfter, locale)}` : "Unused";
}

const DELETE_FAILURES: Record<string, string> = {
  STILL_USED: "A page still uses this file. Remove it from the page first.",
  SCAN_FAILED: "Couldn't check every page, so nothing was deleted. Try again later.",
  NOT_FOUND: "This file is already gone.",
  FORBIDDEN: "Only owners and admins can delete files.",
};

export function deleteFailureText(error: unknown): string {
  if (error instanceof WorkspaceRequestError) {
    if (error.status === 0) return "Can't reach the server. Check your connection and try again.";
    if (error.code && DELETE_FAILURES[error.code]) return DELETE_FAILURES[error.code];
  }
  return "Something went wrong. Try again.";
}
