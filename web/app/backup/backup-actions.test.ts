import { describe, expect, it, vi } from "vitest";
import { downloadBackup, type DownloadBackupDeps } from "@/app/backup/download-backup";
import { restoreFailureMessage } from "@/app/backup/restore-messages";
import { BackupError } from "@/store/backup-format";

const blob = new Blob(["zip"]);
const tooLarge = { kind: "too-large", totalBytes: 600 * 1048576, totalCount: 12, keepBytes: 1048576, keepCount: 1 };

function deps(results: unknown[], answer: "partial" | "full" | null, server = false, saved = true) {
  const meta: Record<string, unknown> = { "blob.pending:w1": ["a"], "blob.failed:w1": { b: 1 } };
  const d = {
    store: {
      exportBackup: vi.fn(async () => results.shift()),
      getMeta: vi.fn(async (k: string) => meta[k]),
      setMeta: vi.fn(async (k: string, v: unknown) => void (meta[k] = v)),
    },
    workspace: { id: "w1", name: "Été 2026 — Plans", server },
    ask: vi.fn(async (_question: unknown) => answer),
    save: vi.fn(async (_name: string, _blob: Blob) => saved),
    notify: vi.fn(),
    now: () => new Date(2026, 4, 3, 9),
  };
  return { d: d as unknown as DownloadBackupDeps & typeof d, meta };
}

describe("downloadBackup", () => {
  it("saves an incomplete backup after the too-large question, with the unsynced files kept", async () => {
    const { d, meta } = deps([tooLarge, { kind: "backup", blob, omitted: { count: 3, bytes: 9 } }], "partial", true);
    await downloadBackup(d);
    expect(d.store.exportBackup.mock.calls).toEqual([
      ["w1", { files: { mode: "auto", keep: ["a", "b"] } }],
      ["w1", { files: { mode: "partial", keep: ["a", "b"] } }],
    ]);
    expect(d.ask.mock.calls[0][0]).toMatchObject({ choices: [{ mode: "partial", primary: true }, { mode: "full", primary: false }] });
    expect(d.save).toHaveBeenCalledWith("norvane-ete-2026-plans-2026-05-03-incomplete.nvbackup", blob);
    expect(meta["last_backup:w1"]).toBe(new Date(2026, 4, 3, 9).getTime());
    expect(d.notify).toHaveBeenCalledWith("success", "Incomplete backup downloaded: 3 files left out");
  });

  it("stops on a cancelled question or save dialog and reports a second too-large answer as a failure", async () => {
    const cancelled = deps([tooLarge], null);
    await downloadBackup(cancelled.d);
    expect(cancelled.d.save).not.toHaveBeenCalled();
    expect(cancelled.d.notify).not.toHaveBeenCalled();
    expect(cancelled.d.store.exportBackup.mock.calls[0]).toEqual(["w1", { files: { mode: "auto", keep: [] } }]);

    const dismissed = deps([{ kind: "backup", blob, omitted: { count: 0, bytes: 0 } }], null, false, false);
    await downloadBackup(dismissed.d);
    expect(dismissed.d.save).toHaveBeenCalledTimes(1);
    expect(dismissed.meta["last_backup:w1"]).toBeUndefined();
    expect(dismissed.d.notify).not.toHaveBeenCalled();

    const still = deps([tooLarge, tooLarge], "full");
    await downloadBackup(still.d);
    expect(still.d.notify).toHaveBeenCalledWith("error", "Could not build the backup: The backup is too large to build.");
  });
});

describe("restoreFailureMessage", () => {
  it.each([
    [new BackupError("corrupt", "anything"), "anything"],
    [new Error("The backup is damaged: docs/0.bin is missing."), "The backup is damaged: docs/0.bin is missing."],
    [new Error("SQLITE_FULL: database or disk is full"), "There is not enough storage space on this device to restore the backup. Nothing was changed."],
    [new Error("QuotaExceededError"), "There is not enough storage space on this device to restore the backup. Nothing was changed."],
    [new Error("boom"), "The backup could not be restored (boom). Nothing was changed."],
  ])("%s", (error, expected) => {
    expect(restoreFailureMessage(error)).toBe(expected);
  });
});
