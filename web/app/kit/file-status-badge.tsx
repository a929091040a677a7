import { useEffect, useRef, useState } from "react";
import { AlertCircle, Check, CloudOff, Loader2, PauseCircle, RotateCw } from "lucide-react";
import { cn } from "./cn";
import { Tooltip, TooltipContent, TooltipTrigger } from "./tooltip";

export type FileUploadStatus =
  | { state: "queued" }
  | { state: "uploading" }
  | { state: "offline" }
  | { state: "retrying"; /** When the next attempt is due, in milliseconds since the epoch. */ retryAt: number }
  | { state: "paused"; message?: string }
  | { state: "failed"; message?: string }
  | { state: "none" };

/** The text of a badge; `null` for "none" (the caller decides whether "Uploaded" shows). */
export function fileStatusText(status: FileUploadStatus, now: number): string | null {
  switch (status.state) {
    case "queued":
    case "uploading":
      return "Uploading…";
    case "offline":
      return "Waiting for connection";
    case "retrying": {
      const seconds = Math.ceil((status.retryAt - now) / 1000);
      if (seconds <= 0) return "Upload failed · retrying…";
      if (seconds < 60) return `Upload failed · retrying in ${seconds} s`;
      return `Upload failed · retrying in ${Math.ceil(seconds / 60)} min`;
    }
    case "paused":
      return status.message || "Uploads are paused";
    case "failed":
      return status.message || "Upload failed";
    case "none":
      return null;
  }
}

const UPLOADED_SHOWN_MS = 1200;
const UPLOADED_GONE_MS = 1500;
const ANNOUNCE_EVERY_MS = 10_000;

export interface FileStatusBadgeProps {
  status: FileUploadStatus;
  onRetry?: () => void;
  onOpenSettings?: () => void;
  compact?: boolean;
  className?: string;
}

export function FileStatusBadge({ status, onRetry, onOpenSettings, compact = false, className }: FileStatusBadgeProps) {
  const [now, setNow] = useState(() => Date.now());
  const [uploaded, setUploaded] = useState<"shown" | "fading" | null>(null);
  const previous = useRef(status.state);

  // "Uploaded" after any other state, then fading out.
  useEffect(() => {
    const before = previous.current;
    previous.current = status.state;
    if (status.state !== "none" || before === "none") {
      if (status.state !== "none") setUploaded(null);
      return;
    }
    setUploaded("shown");
    const fade = setTimeout(() => setUploaded("fading"), UPLOADED_SHOWN_MS);
    const gone = setTimeout(() => setUploaded(null), UPLOADED_GONE_MS);
    return () => {
      clearTimeout(fade);
      clearTimeout(gone);
    };
  }, [status.state]);

  useEffect(() => {
    if (status.state !== "retrying") return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [status]);

  const text = status.state === "none" ? (uploaded ? "Uploaded" : null) : fileStatusText(status, now);

  // What screen readers hear changes at most every ten seconds while retrying.
  const [announced, setAnnounced] = useState(text);
  const announcedAt = useRef(0);
  useEffect(() => {
    if (text === announced) return;
    const elapsed = Date.now() - announcedAt.current;
    if (status.state !== "retrying" || elapsed >= ANNOUNCE_EVERY_MS) {
      announcedAt.current = Date.now();
      setAnnounced(text);
      return;
    }
    const timer = setTimeout(() => {
      announcedAt.current = Date.now();
      setAnnounced(text);
    }, ANNOUNCE_EVERY_MS - elapsed);
    return () => clearTimeout(timer);
  }, [text, announced, status.state]);

  if (text === null) return null;

  const icon =
    status.state === "queued" || status.state === "uploading" ? (
      <Loader2 className="size-3.5 animate-spin" />
    ) : status.state === "offline" ? (
      <CloudOff className="size-3.5" />
    ) : status.state === "retrying" ? (
      <RotateCw className="size-3.5" />
    ) : status.state === "paused" ? (
      <PauseCircle className="size-3.5" />
    ) : status.state === "failed" ? (
      <AlertCircle className="size-3.5" />
    ) : (
      <Check className="size-3.5" />
    );

  const tone = status.state === "failed" || status.state === "retrying" ? "text-destructive" : "text-muted-foreground";
  const retryLabel = status.state === "retrying" ? "Retry now" : status.state === "failed" ? "Retry" : null;
  const settingsLabel = status.state === "paused" ? "Open Settings" : status.state === "failed" ? "Settings" : null;
  const live = (
    <span className="sr-only" role="status" aria-live="polite">
      {announced}
    </span>
  );

  if (compact) {
    return (
      <Tooltip>
        <TooltipTrigger asChild>
          <span
            data-slot="file-status-badge"
            className={cn("inline-flex size-5 items-center justify-center", tone, uploaded === "fading" && "opacity-0 transition-opacity duration-300", className)}
          >
            {icon}
            {live}
          </span>
        </TooltipTrigger>
        <TooltipContent>{text}</TooltipContent>
      </Tooltip>
    );
  }

  return (
    <span
      data-slot="file-status-badge"
      className={cn(
        "inline-flex h-6 items-center gap-1.5 rounded-md bg-muted px-2 text-xs",
        tone,
        uploaded === "fading" && "opacity-0 transition-opacity duration-300",
        className,
      )}
    >
      {icon}
      <span aria-hidden>{text}</span>
      {live}
      {retryLabel && onRetry ? (
        <button type="button" className="font-medium text-primary-text hover:underline" onClick={onRetry}>
          {retryLabel}
        </button>
      ) : null}
      {settingsLabel && onOpenSettings ? (
        <button type="button" className="font-medium text-primary-text hover:underline" onClick={onOpenSettings}>
          {settingsLabel}
        </button>
      ) : null}
    </span>
  );
}
