// Video posters: a video whose file is on this device gets a poster picture,
// its duration and its real size, once, read from the file; a video that
// plays without a poster gets them from the player. One job at a time.
import type * as Y from "yjs";
import { writeVideoProbe, type VideoProbe } from "../writes/update";
import type { VideoElement } from "../types";
import type { CanvasRuntime } from "./runtime";

const METADATA_MS = 5000;
const MAX_POSTER_WIDTH = 1280;

/** A frame of a video and what its metadata says. */
export interface VideoFrame {
  image: Blob;
  duration: number;
  width: number;
  height: number;
}

function waitFor(video: HTMLVideoElement, event: string, ms: number): Promise<void> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => done(new Error("The video did not answer in time.")), ms);
    const ok = () => done(null);
    const bad = () => done(new Error("The video could not be read."));
    const done = (error: Error | null) => {
      clearTimeout(timer);
      video.removeEventListener(event, ok);
      video.removeEventListener("error", bad);
      if (error) reject(error);
      else resolve();
    };
    video.addEventListener(event, ok, { once: true });
    video.addEventListener("error", bad, { once: true });
  });
}

/** The frame shown now, at most 1280 wide, as WebP at 0.8, or PNG where the engine cannot make WebP. */
export async function drawVideoFrame(video: HTMLVideoElement): Promise<Blob> {
  const scale = Math.min(1, MAX_POSTER_WIDTH / video.videoWidth);
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(video.videoWidth * scale));
  canvas.height = Math.max(1, Math.round(video.videoHeight * scale));
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("The video frame could not be drawn.");
  ctx.drawImage(video, 0, 0, canvas.width, canvas.height);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/webp", 0.8));
  if (!blob) throw new Error("The video frame could not be encoded.");
  return blob;
}

/** Reads a video's metadata (5 s at most) and draws the frame at min(0.1 s, half its duration). */
export async function readVideoFrame(url: string): Promise<VideoFrame> {
  const video = document.createElement("video");
  video.muted = true;
  video.preload = "auto";
  video.playsInline = true;
  try {
    const meta = waitFor(video, "loadedmetadata", METADATA_MS);
    video.src = url;
    await meta;
    const duration = Number.isFinite(video.duration) ? video.duration : 0;
    const seeked = waitFor(video, "seeked", METADATA_MS);
    video.currentTime = Math.min(0.1, duration / 2);
    await seeked;
    return { image: await drawVideoFrame(video), duration, width: video.videoWidth, height: video.videoHeight };
  } finally {
    video.removeAttribute("src");
    video.load();
  }
}

/**
 * The poster as a file to store, typed by what the encoder made (the engine
 * makes PNG without saying so when it cannot make WebP).
 */
export function posterFile(image: Blob): File {
  const type = image.type === "image/webp" ? "image/webp" : "image/png";
  return new File([image], type === "image/webp" ? "poster.webp" : "poster.png", { type });
}

// One job at a time across the program; each element and source once per document.
let queue: Promise<unknown> = Promise.resolve();
const tried = new WeakMap<Y.Doc, Set<string>>();

/** Runs `job` after the jobs before it, unless this key already ran for the document. */
export function runOnce(doc: Y.Doc, key: string, job: () => Promise<void>): Promise<void> {
  let keys = tried.get(doc);
  if (!keys) tried.set(doc, (keys = new Set()));
  if (keys.has(key)) return Promise.resolve();
  keys.add(key);
  const next = queue.then(job).catch(() => {});
  queue = next;
  return next;
}

async function storePoster(rt: CanvasRuntime, frame: VideoFrame): Promise<VideoProbe> {
  const probe: VideoProbe = { duration: frame.duration, naturalW: frame.width, naturalH: frame.height };
  const upload = rt.editorProps.uploadImage;
  if (upload) probe.poster = await upload(posterFile(frame.image)).catch(() => undefined);
  return probe;
}

/** Whether the file is on this device, as the host says (false when it cannot say). */
function onDevice(rt: CanvasRuntime, src: string): Promise<boolean> {
  const watch = rt.editorProps.fileState;
  if (!watch) return Promise.resolve(false);
  return new Promise((resolve) => {
    let stop: (() => void) | null = null;
    let answered = false;
    stop = watch(src, (state) => {
      if (answered) return;
      answered = true;
      resolve(state.local);
      queueMicrotask(() => stop?.());
    });
    setTimeout(() => !answered && (answered = true, resolve(false), stop?.()), METADATA_MS);
  });
}

/** The file's address while `use` runs. */
function withFileUrl<T>(rt: CanvasRuntime, src: string, use: (url: string) => Promise<T>): Promise<T> {
  const resolve = rt.editorProps.resolveBlobUrl;
  if (!resolve) return Promise.reject(new Error("No file address here."));
  return new Promise<T>((done, fail) => {
    let release: (() => void) | null = null;
    let started = false;
    const timer = setTimeout(() => finish(() => fail(new Error("The file did not open in time."))), METADATA_MS);
    const finish = (then: () => void) => {
      clearTimeout(timer);
      queueMicrotask(() => release?.());
      then();
    };
    release = resolve(src, (state) => {
      if (started) return;
      if (state.status === "missing") return (started = true), finish(() => fail(new Error("The file is not here.")));
      if (state.status !== "ready") return;
      started = true;
      clearTimeout(timer);
      use(state.url).then(
        (v) => finish(() => done(v)),
        (e) => finish(() => fail(e)),
      );
    });
  });
}

/** A video without a poster whose file is on this device: poster, duration and real size, once. */
export function probeVideo(rt: CanvasRuntime, el: VideoElement): Promise<void> {
  if (rt.readOnly || el.poster !== undefined) return Promise.resolve();
  return runOnce(rt.doc, `file:${el.id}:${el.src}`, async () => {
    const current = rt.observer.get(el.id);
    if (current?.type !== "video" || current.poster !== undefined || current.src !== el.src) return;
    if (!(await onDevice(rt, el.src))) return;
    const frame = await withFileUrl(rt, el.src, readVideoFrame);
    writeVideoProbe(rt.doc, el.id, await storePoster(rt, frame), true);
  });
}

/** A video that started playing without a poster: the frame it shows, its duration and size, once; the box stays. */
export function probePlayingVideo(rt: CanvasRuntime, el: VideoElement, video: HTMLVideoElement): Promise<void> {
  if (rt.readOnly || el.poster !== undefined || !video.videoWidth) return Promise.resolve();
  return runOnce(rt.doc, `play:${el.id}:${el.src}`, async () => {
    const frame: VideoFrame = {
      image: await drawVideoFrame(video),
      duration: Number.isFinite(video.duration) ? video.duration : 0,
      width: video.videoWidth,
      height: video.videoHeight,
    };
    writeVideoProbe(rt.doc, el.id, await storePoster(rt, frame), false);
  });
}
