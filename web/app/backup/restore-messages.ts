// What the restore dialog shows when a restore fails.

import { isBackupError } from "@/store/backup-format";

const OWN_MESSAGES = [
  "This file is not a Norvane backup",
  "The backup is damaged",
  "This backup was made by a newer version",
  "This backup has ",
];
const NO_SPACE = /quota|disk is full|sqlite_full|no space/i;

export function restoreFailureMessage(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  if (isBackupError(error) || OWN_MESSAGES.some((m) => message.startsWith(m))) return message;
  if (NO_SPACE.test(message)) {
    return "There is not enough storage space on this device to restore the backup. Nothing was changed.";
  }
  return `The backup could not be restored (${message}). Nothing was changed.`;
}
