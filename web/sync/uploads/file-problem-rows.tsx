// The Sync page's rows for files that can't upload: the pause, the files
// being retried and the files the server refused, each with its actions.
import { useState } from "react";
import { Button } from "@/app/kit/button";
import { toast } from "@/app/kit/toaster";
import { useObservable } from "@/app/kit/observable";
import { formatFileSize } from "@/app/format/file-size";
import { saveFile } from "@/platform/save-file";
import { SettingsRow } from "@/settings/layout";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import type { ServerInfo } from "@/accounts/server";
import { syncedFileLimit } from "@/store/blob-server";
import type { BlobUploadQueue, RefusedEntry } from "@/sync/uploads/blob-upload-queue";
import {
  failingCountText,
  fileKindName,
  pauseText,
  refusalText,
  refusedCountText,
  retryDetail,
  savedCopyName,
} from "@/sync/uploads/blob-failures-logic";

export interface FileProblemRowsProps {
  queue: BlobUploadQueue;
  /** Reads this device's copy of a file. */
  getBlob(hash: string): Promise<Blob | null>;
  /** The workspace's file limit in bytes (for "Too large for this server"). */
  fileLimit: number;
}

const times = (n: number) => `Tried ${n} ${n === 1 ? "time" : "times"}`;
const clock = (at: number) => new Date(at).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });

function RefusedRow({ entry, queue, getBlob, fileLimit }: { entry: RefusedEntry } & FileProblemRowsProps) {
  const [saving, setSaving] = useState(false);
  const download = async () => {
    setSaving(true);
    try {
      const blob = await getBlob(entry.hash).catch(() => null);
      if (!blob) return void toast.error("This file is no longer on this device.");
      await saveFile(savedCopyName(entry.hash, entry.mime ?? blob.type), blob);
    } catch {
      toast.error("Could not save the file. Try again.");
    } finally {
      setSaving(false);
    }
  };
  const parts = [fileKindName(entry.mime), entry.size !== undefined ? formatFileSize(entry.size) : null, refusalText(entry, fileLimit)];
  return (
    <SettingsRow label={parts.filter(Boolean).join(" · ")}>
      <div className="flex gap-2">
        <Button variant="secondary" size="sm" disabled={saving} onClick={() => void download()}>
          Download
        </Button>
        <Button variant="secondary" size="sm" onClick={() => void queue.retry(entry.hash)}>
          Retry
        </Button>
      </div>
    </SettingsRow>
  );
}

/** Nothing while every file uploads; else the pause, the retried files and the refused ones. */
export function FileProblemRows(props: FileProblemRowsProps) {
  const { queue } = props;
  const paused = useObservable(queue.paused);
  const retrying = useObservable(queue.retrying);
  const failed = useObservable(queue.failed);
  return (
    <>
      {paused ? (
        <SettingsRow label={pauseText(paused)} description="Your files stay on this device until uploads resume.">
          <Button variant="secondary" onClick={() => queue.resume()}>
            Try again
          </Button>
        </SettingsRow>
      ) : null}
      {retrying.length > 0 ? (
        <>
          <SettingsRow label={failingCountText(retrying.length)} description="They are saved on this device and the server is asked again with growing waits.">
            <Button variant="secondary" onClick={() => void queue.retryAllNow()}>
              Retry all now
            </Button>
          </SettingsRow>
          {retrying.map((r) => (
            <SettingsRow
              key={r.hash}
              label={`File ${r.hash.slice(0, 8)}`}
              description={[times(r.attempts), retryDetail(r), clock(r.nextAt)].filter(Boolean).join(" · ")}
            >
              <Button variant="secondary" size="sm" onClick={() => void queue.retryNow(r.hash)}>
                Retry now
              </Button>
            </SettingsRow>
          ))}
        </>
      ) : null}
      {failed.length > 0 ? (
        <>
          <SettingsRow label={refusedCountText(failed.length)} description="They are saved on this device and aren't sent again until you retry.">
            {failed.length > 1 && retrying.length === 0 ? (
              <Button variant="secondary" onClick={() => void queue.retryAll()}>
                Retry all
              </Button>
            ) : null}
          </SettingsRow>
          {failed.map((entry) => (
            <RefusedRow key={entry.hash} entry={entry} {...props} />
          ))}
        </>
      ) : null}
    </>
  );
}

/** The rows for the open workspace's queue, as the Sync page shows them. */
export function SyncPageFileRows({ info }: { info: Pick<ServerInfo, "limits"> | null }) {
  const { uploads } = useWorkspace();
  const { store } = useStore();
  if (!uploads) return null;
  const files = store as unknown as { getBlob(hash: string): Promise<Blob | null> };
  return <FileProblemRows queue={uploads} getBlob={(hash) => files.getBlob(hash)} fileLimit={syncedFileLimit(info)} />;
}
