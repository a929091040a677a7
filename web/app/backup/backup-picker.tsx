// The hidden file chooser for backup files; `open` shows it.
import { forwardRef } from "react";
import { BACKUP_FILE_TYPES } from "@/app/backup/restore-backup";

export const BackupPicker = forwardRef<HTMLInputElement, { onFile(file: File): void; testId: string }>(function BackupPicker({ onFile, testId }, ref) {
  return (
    <input
      ref={ref}
      type="file"
      accept={BACKUP_FILE_TYPES}
      className="hidden"
      data-testid={testId}
      onChange={(e) => {
        const file = e.target.files?.[0];
        e.target.value = "";
        if (file) onFile(file);
      }}
    />
  );
});
