// Other people's selections and pointers, drawn over the world at constant screen size.
import { useEffect, useState } from "react";
import type { EditorPresence } from "@/editor/hostCallbacks";
import { Outline } from "./overlay";
import { readCanvasPresence, type RemoteCanvasUser } from "./presence";
import { useCanvas } from "./runtime";

const INV = "var(--canvas-inv-zoom, 1)";

export function RemoteCanvasPresence({ presence, tick }: { presence: EditorPresence; tick: number }) {
  const rt = useCanvas();
  const [users, setUsers] = useState<RemoteCanvasUser[]>([]);
  useEffect(() => {
    const aw = presence.awareness;
    const read = () => setUsers(readCanvasPresence(aw, rt.userId));
    read();
    aw.on("change", read);
    return () => aw.off("change", read);
  }, [presence, rt]);
  void tick;
  return (
    <>
      {users.map((u) => {
        const color = presence.colorFor(u.userId);
        const name = presence.nameFor(u.userId) || "Someone";
        return (
          <div key={u.userId} data-remote-canvas-user={u.userId}>
            {u.selection.map((id) => {
              const r = rt.observer.index.boundsOf(id);
              return r ? <Outline key={id} r={r} width={2} color={color} /> : null;
            })}
            {u.pointer ? (
              <div
                data-remote-pointer=""
                style={{
                  position: "absolute",
                  left: u.pointer.x,
                  top: u.pointer.y,
                  transform: `scale(${INV})`,
                  transformOrigin: "0 0",
                  transition: "left 100ms linear, top 100ms linear",
                }}
              >
                <svg width="16" height="20" viewBox="0 0 16 20" aria-hidden="true" style={{ display: "block" }}>
                  <path d="M1 1 L1 16 L5 12 L8 19 L11 18 L8 11 L14 11 Z" fill={color} stroke="white" strokeWidth="1.2" strokeLinejoin="round" />
                </svg>
                <span className="ml-3 whitespace-nowrap rounded px-1.5 py-0.5 text-xs text-white" style={{ background: color }}>
                  {name}
                </span>
              </div>
            ) : null}
          </div>
        );
      })}
    </>
  );
}
