// Other people on this canvas, over the page's awareness: each client
// publishes its pointer's world position and its selection in the field
// "canvas"; the view reads everybody else's.
import type { Awareness } from "y-protocols/awareness";
import type { Point } from "../types";
import { toWorld } from "./camera";
import type { CanvasRuntime } from "./runtime";

export const PRESENCE_FIELD = "canvas";
const MAX_IDS = 20;

export interface CanvasPresenceValue {
  x?: number;
  y?: number;
  sel: string[];
}

export interface RemoteCanvasUser {
  userId: string;
  pointer: Point | null;
  selection: string[];
}

const validId = (v: unknown): v is string => typeof v === "string" && v.length >= 1 && v.length <= 64;

/** Every other user's canvas field; per user the most recently updated client; ordered by user id. */
export function readCanvasPresence(awareness: Awareness, ownUserId: string): RemoteCanvasUser[] {
  const best = new Map<string, { at: number; user: RemoteCanvasUser }>();
  awareness.getStates().forEach((state, clientId) => {
    if (clientId === awareness.clientID || !state) return;
    const userId = (state as { user?: { userId?: unknown } }).user?.userId;
    if (typeof userId !== "string" || userId === "" || userId === ownUserId) return;
    const field = (state as Record<string, unknown>)[PRESENCE_FIELD] as Partial<CanvasPresenceValue> | null | undefined;
    if (!field || typeof field !== "object") return;
    const selection = Array.isArray(field.sel) ? field.sel.filter(validId).slice(0, MAX_IDS) : [];
    const pointer = Number.isFinite(field.x) && Number.isFinite(field.y) ? { x: field.x as number, y: field.y as number } : null;
    const at = awareness.meta.get(clientId)?.lastUpdated ?? 0;
    const seen = best.get(userId);
    if (!seen || at > seen.at) best.set(userId, { at, user: { userId, pointer, selection } });
  });
  return [...best.values()].map((b) => b.user).sort((a, b) => (a.userId < b.userId ? -1 : a.userId > b.userId ? 1 : 0));
}

/**
 * Publishes this view's pointer (over the host) and selection until the
 * returned function is called, which clears the field. Writes only when the
 * value changed, and again when this client's entry is added anew.
 */
export function publishCanvasPresence(rt: CanvasRuntime, awareness: Awareness, host: HTMLElement): () => void {
  let pointer: Point | null = null;
  let last = "";
  const write = (force = false) => {
    const value: CanvasPresenceValue = { ...(pointer ?? {}), sel: rt.store.state.selection.slice(0, MAX_IDS) };
    const text = JSON.stringify(value);
    if (!force && text === last) return;
    // Not joined (signed out, local workspace, or leaving): nothing to publish.
    if (awareness.getLocalState() === null) return;
    last = text;
    awareness.setLocalStateField(PRESENCE_FIELD, value);
  };
  const move = (e: PointerEvent) => {
    const box = host.getBoundingClientRect();
    const p = toWorld(rt.camera(), { x: e.clientX - box.left, y: e.clientY - box.top });
    pointer = { x: Math.round(p.x), y: Math.round(p.y) };
    write();
  };
  const leave = (e: PointerEvent) => {
    // Releasing a pointer capture makes the engine send a leave while the
    // pointer still rests over the canvas: only a real leave clears it.
    const under = document.elementFromPoint?.(e.clientX, e.clientY);
    if (under && host.contains(under)) return;
    pointer = null;
    write();
  };
  const readded = ({ added }: { added: number[] }) => {
    if (added.includes(awareness.clientID)) write(true);
  };
  host.addEventListener("pointermove", move);
  host.addEventListener("pointerleave", leave);
  const offStore = rt.store.subscribe(() => write());
  awareness.on("change", readded);
  write();
  return () => {
    host.removeEventListener("pointermove", move);
    host.removeEventListener("pointerleave", leave);
    offStore();
    awareness.off("change", readded);
    if (awareness.getLocalState() !== null) awareness.setLocalStateField(PRESENCE_FIELD, null);
  };
}
