// The attachment block: attach a file, then show its card with its state,
// download, play and the actions of its upload.
import { useEffect, useRef, useState } from "react";
import { File as FileIcon, FileAudio, FileImage, FileText, FileVideo, Loader2, Paperclip, X } from "lucide-react";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogTitle } from "@/app/kit/dialog";
import { useObservable } from "@/app/kit/observable";
import type { FileStateInfo } from "../hostCallbacks";
import type { BlockViewProps } from "./blockView";
import { Caption } from "./Caption";
import { BlockError, ChooseFileButton, errorText } from "./panels";
import { attachmentState, fileKind, formatFileSize, isPlayable } from "./fileInfo";

const KIND_ICON = { audio: FileAudio, video: FileVideo, image: FileImage, document: FileText, file: FileIcon };

/** Errors the host already told the user about carry this code. */
const isHandled = (error: unknown) => (error as { code?: unknown } | null)?.code === "handled";
const isMissing = (error: unknown) => error instanceof Error && /missing/i.test(error.message);

function EmptyAttachment({ api }: Pick<BlockViewProps, "api">) {
  const host = api.runtime.callbacks();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const upload = async (file: File) => {
    setBusy(true);
    setError(null);
    try {
      const stored = await host.uploadFile!(file);
      api.view.setAttrs({ src: stored.src, name: stored.name, size: stored.size, mime: stored.mime }, { ownStep: true });
    } catch (e) {
      setError(errorText(e, "The file could not be added."));
      setBusy(false);
    }
  };
  if (busy) return <div className="qv-block-panel">Adding file…</div>;
  return (
    <div className="qv-block-panel" data-qv-control="">
      <div className="qv-block-panel-title">
        <Paperclip className="size-4" /> Attach a file
      </div>
      <div className="qv-block-panel-actions">
        <ChooseFileButton label="Choose a file" onFile={(file) => void upload(file)} />
      </div>
      <BlockError message={error} />
    </div>
  );
}

type Running = "download" | "play" | "remove" | null;

export function AttachmentBlock({ attrs, api }: BlockViewProps) {
  const editable = useObservable(api.runtime.editable);
  const host = api.runtime.callbacks;
  const src = String(attrs.src ?? "");
  const name = String(attrs.name ?? "file");
  const mime = String(attrs.mime ?? "");
  const size = typeof attrs.size === "number" ? attrs.size : null;
  const [fileState, setFileState] = useState<FileStateInfo | null>(null);
  const [missing, setMissing] = useState(false);
  const [running, setRunning] = useState<Running>(null);
  const [error, setError] = useState<string | null>(null);
  const [player, setPlayer] = useState<{ url: string; mime: string } | null>(null);
  const [cannotPlay, setCannotPlay] = useState(false);
  const lastOpen = useRef<"download" | "play">("download");
  const [, tick] = useState(0);

  useEffect(() => {
    const watch = host().fileState;
    if (!src || !watch) return setFileState(null);
    return watch(src, setFileState);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [src]);
  // Temporary playback addresses are released when replaced or when the view goes.
  useEffect(() => () => void (player && URL.revokeObjectURL(player.url)), [player]);
  useEffect(() => {
    if (fileState?.upload === "none" || fileState?.upload.state !== "retrying") return;
    const timer = setInterval(() => tick((n) => n + 1), 1000);
    return () => clearInterval(timer);
  }, [fileState]);

  if (!src) {
    if (editable && host().uploadFile) return <EmptyAttachment api={api} />;
    return <div className="qv-block-panel is-muted">No file</div>;
  }

  const state = attachmentState(fileState, missing, Date.now());
  const Icon = KIND_ICON[fileKind(mime)];
  const openFile = host().openFile;
  const open = async (mode: "download" | "play") => {
    if (!openFile) return;
    lastOpen.current = mode;
    setRunning(mode);
    setError(null);
    try {
      const result = (await openFile(src, name, mode)) as { url: string; mime: string } | void;
      setMissing(false);
      if (mode === "play" && result && typeof result === "object" && "url" in result) {
        setCannotPlay(false);
        setPlayer(result);
      }
    } catch (e) {
      if (isMissing(e)) setMissing(true);
      else if (!isHandled(e)) setError("The file could not be opened.");
    } finally {
      setRunning(null);
    }
  };
  const removeLocal = async () => {
    const remove = host().removeLocalFile;
    if (!remove) return;
    setRunning("remove");
    setError(null);
    try {
      await remove(src);
    } catch {
      setError("The file could not be removed from this device.");
    } finally {
      setRunning(null);
    }
  };
  const spin = (what: Running) => (running === what ? <Loader2 className="size-3.5 animate-spin" /> : null);
  const busy = running !== null;
  const retryUpload = host().retryUpload;
  const settings = host().openSyncSettings;
  const closePlayer = () => {
    setPlayer(null);
    api.view.focusEditor();
  };

  return (
    <div className="qv-attachment">
      <div className="qv-attachment-card" data-qv-control="">
        <Icon className="qv-attachment-icon size-5" aria-hidden />
        <div className="qv-attachment-body">
          <div className="qv-attachment-name" title={name}>
            {name}
          </div>
          <div className="qv-attachment-meta">
            {size !== null ? <span>{formatFileSize(size)}</span> : null}
            {state.text ? <span className={`qv-attachment-state is-${state.status}`}>{state.text}</span> : null}
          </div>
        </div>
        <div className="qv-attachment-actions">
          {state.status === "failed" && retryUpload ? <Button size="sm" variant="ghost" onClick={() => retryUpload(src)}>Retry</Button> : null}
          {state.status === "retrying" && retryUpload ? <Button size="sm" variant="ghost" onClick={() => retryUpload(src)}>Retry now</Button> : null}
          {state.status === "paused" && settings ? <Button size="sm" variant="ghost" onClick={settings}>Open Settings</Button> : null}
          {state.status === "failed" && settings ? <Button size="sm" variant="ghost" onClick={settings}>Settings</Button> : null}
          {state.status === "missing" ? (
            <Button size="sm" variant="ghost" disabled={busy} onClick={() => void open(lastOpen.current)}>
              Retry
            </Button>
          ) : null}
          {openFile && isPlayable(mime) ? (
            <Button size="sm" variant="ghost" disabled={busy} onClick={() => void open("play")}>
              {spin("play")}Play
            </Button>
          ) : null}
          {openFile ? (
            <Button size="sm" variant="ghost" disabled={busy} onClick={() => void open("download")}>
              {spin("download")}Download
            </Button>
          ) : null}
          {fileState?.canRemoveLocal && host().removeLocalFile ? (
            <Button size="sm" variant="ghost" disabled={busy} onClick={() => void removeLocal()}>
              {spin("remove")}Remove from this device
            </Button>
          ) : null}
        </div>
      </div>
      <BlockError message={error} />
      {player && player.mime.startsWith("audio/") ? (
        <div className="qv-attachment-player" data-qv-control="">
          {cannotPlay ? <span>Can't play this file here. Download it instead.</span> : <audio src={player.url} autoPlay controls onError={() => setCannotPlay(true)} />}
          <Button size="sm" variant="ghost" aria-label="Close player" onClick={closePlayer}>
            <X className="size-3.5" />
          </Button>
        </div>
      ) : null}
      {player && player.mime.startsWith("video/") ? (
        <Dialog open onOpenChange={(open) => !open && closePlayer()}>
          <DialogContent className="qv-video-dialog">
            <DialogTitle className="sr-only">{name}</DialogTitle>
            {cannotPlay ? <p>Can't play this file here. Download it instead.</p> : <video src={player.url} autoPlay controls onError={() => setCannotPlay(true)} />}
            <Button size="sm" variant="secondary" onClick={closePlayer}>
              Close
            </Button>
          </DialogContent>
        </Dialog>
      ) : null}
      {editable || attrs.caption ? (
        <Caption
          value={String(attrs.caption ?? "")}
          editable={editable}
          label="Attachment caption"
          onCommit={(caption) => api.view.setAttrs({ caption })}
          onDone={() => api.view.focusEditor()}
        />
      ) : null}
    </div>
  );
}
