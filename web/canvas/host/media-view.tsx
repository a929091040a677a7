// Video and audio elements: a poster or tile with a play button, and the player while one plays.
import { useEffect, useState, useSyncExternalStore } from "react";
import type { AudioElement, VideoElement } from "../types";
import { downloadCanvasMedia, openFailureText } from "./media";
import { probePlayingVideo, probeVideo } from "./poster";
import { useCanvas } from "./runtime";

/** Where a stored file (or web address) can be shown, following the store; when it cannot, why. */
export function useStoredUrl(src: string): { url: string | null; failed: boolean; reason: "missing" | "error" | null } {
  const rt = useCanvas();
  const [state, setState] = useState<{ url: string | null; failed: boolean; reason: "missing" | "error" | null }>(NOTHING);
  useEffect(() => {
    setState(NOTHING);
    if (!src) return;
    if (/^https?:/i.test(src)) return setState({ url: src, failed: false, reason: null });
    const resolve = rt.editorProps.resolveBlobUrl;
    if (!resolve) return setState({ url: null, failed: true, reason: null });
    return resolve(src, (s) => {
      if (s.status === "ready") setState({ url: s.url, failed: false, reason: null });
      else if (s.status === "missing") setState({ url: null, failed: true, reason: s.reason });
      else setState(NOTHING);
    });
  }, [src, rt]);
  return state;
}

const NOTHING = { url: null, failed: false, reason: null } as const;

/** A duration as m:ss, or h:mm:ss from an hour on. */
export function formatDuration(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
}

export const CANNOT_PLAY = "Can't play this file here. Download it instead.";

type Player = { status: "idle" } | { status: "opening" } | { status: "playing"; url: string; mime: string } | { status: "failed"; text: string; canDownload: boolean };

export function MediaBody({ el }: { el: VideoElement | AudioElement }) {
  const rt = useCanvas();
  const playing = useSyncExternalStore(rt.store.subscribe, () => rt.store.state.playing === el.id);
  const [player, setPlayer] = useState<Player>({ status: "idle" });
  const poster = useStoredUrl(el.type === "video" ? el.poster ?? "" : "");
  // A video without a poster gets one from its file, once.
  const needsPoster = el.type === "video" && el.poster === undefined && !rt.readOnly;
  useEffect(() => {
    if (needsPoster) void probeVideo(rt, el as VideoElement);
    // Asked again only for another file.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rt, needsPoster, el.id, el.src]);

  useEffect(() => {
    if (!playing) return setPlayer((p) => (p.status === "failed" ? p : { status: "idle" }));
    const fail = (text: string, canDownload: boolean) => {
      setPlayer({ status: "failed", text, canDownload });
      rt.store.set({ playing: null });
    };
    let live = true;
    let url: string | null = null;
    setPlayer({ status: "opening" });
    const open = rt.editorProps.openFile;
    if (!open) {
      fail(openFailureText(null) ?? "", false);
      return;
    }
    open(el.src, el.name, "play").then(
      (result) => {
        const r = result as { url?: string; mime?: string } | void;
        if (r && typeof r.url === "string") url = r.url;
        if (!live) return;
        if (url) setPlayer({ status: "playing", url, mime: r?.mime ?? el.mime });
        else fail(CANNOT_PLAY, true);
      },
      (error) => live && fail(openFailureText(error) ?? "", false),
    );
    return () => {
      live = false;
      if (url?.startsWith("blob:")) URL.revokeObjectURL(url);
    };
  }, [playing, el.src, el.name, el.mime, rt]);

  // The canvas keeps the keyboard (Escape stops playing).
  const play = () => {
    rt.store.set({ playing: el.id });
    rt.host()?.focus({ preventScroll: true });
  };
  const stop = () => {
    rt.store.set({ playing: null });
    rt.host()?.focus({ preventScroll: true });
  };
  const cannotPlay = () => {
    setPlayer({ status: "failed", text: CANNOT_PLAY, canDownload: true });
    stop();
  };
  const chrome = { "data-canvas-chrome": "", style: { pointerEvents: "auto" as const } };

  if (player.status === "playing")
    return (
      <div className="group relative h-full w-full overflow-hidden rounded-lg bg-black" data-media-playing="">
        {el.type === "video" ? (
          <video
            src={player.url}
            controls
            autoPlay
            className="h-full w-full"
            onError={cannotPlay}
            onLoadedData={(e) => void probePlayingVideo(rt, el as VideoElement, e.currentTarget)}
            {...chrome}
          />
        ) : (
          <div className="flex h-full items-center gap-2 bg-muted px-2">
            <audio src={player.url} controls autoPlay className="h-10 min-w-0 flex-1" onError={cannotPlay} {...chrome} />
          </div>
        )}
        <div className="absolute inset-x-0 top-0 hidden items-center justify-between bg-black/60 px-2 py-1 text-xs text-white group-hover:flex" {...chrome}>
          <span className="truncate">{el.name}</span>
          <button type="button" onClick={stop} className="rounded px-2 hover:bg-white/20">
            Stop
          </button>
        </div>
      </div>
    );
  return (
    <div className="relative flex h-full w-full items-center gap-3 overflow-hidden rounded-lg border border-border bg-muted px-3 text-sm">
      {el.type === "video" && poster.url ? <img src={poster.url} alt="" draggable={false} className="absolute inset-0 h-full w-full object-cover" /> : null}
      <button
        type="button"
        aria-label={`Play ${el.name}`}
        className="relative flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-background/90 shadow hover:bg-background"
        onClick={play}
        {...chrome}
      >
        {player.status === "opening" ? "…" : "▶"}
      </button>
      <div className="relative min-w-0 flex-1">
        <div className="truncate font-medium">{el.name}</div>
        {el.type === "audio" && el.duration !== undefined ? <div className="text-xs text-muted-foreground">{formatDuration(el.duration)}</div> : null}
        {player.status === "failed" ? (
          <div role="alert" className="text-xs text-destructive">
            {player.text}
            {player.canDownload ? (
              <button type="button" className="ml-2 underline" onClick={() => void downloadCanvasMedia(rt, el)} {...chrome}>
                Download
              </button>
            ) : null}
          </div>
        ) : null}
      </div>
    </div>
  );
}
