// Settings → Import & export: backups, and moving notes in and out.
import { BackupSection } from "@/app/backup/backup-section";
import { TransferSection } from "@/app/transfer/transfer-section";

export function DataPage() {
  return (
    <>
      <BackupSection />
      <TransferSection />
    </>
  );
}
