// Long press on touch: a finger held 500 ms without moving more than 8 px
// opens the context menu of what it presses, as a right click would.
import { useRef, type PointerEvent as ReactPointerEvent } from "react";

export const LONG_PRESS_MS = 500;
export const LONG_PRESS_SLOP = 8;

export function useLongPressMenu() {
  const press = useRef<{ x: number; y: number; timer: ReturnType<typeof setTimeout> } | null>(null);
  const cancel = () => {
    if (press.current) clearTimeout(press.current.timer);
    press.current = null;
  };
  return {
    onPointerDown(e: ReactPointerEvent<HTMLElement>) {
      cancel();
      if (e.pointerType !== "touch") return;
      // The element pressed, so a menu shared by many rows can tell which one.
      const own = e.currentTarget;
      const target = e.target instanceof Element ? e.target : own;
      const { clientX: x, clientY: y } = e;
      press.current = {
        x,
        y,
        timer: setTimeout(() => {
          press.current = null;
          (target.isConnected ? target : own).dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: x, clientY: y }));
        }, LONG_PRESS_MS),
      };
    },
    onPointerMove(e: ReactPointerEvent<HTMLElement>) {
      const p = press.current;
      if (p && Math.hypot(e.clientX - p.x, e.clientY - p.y) > LONG_PRESS_SLOP) cancel();
    },
    onPointerUp: cancel,
    onPointerCancel: cancel,
  };
}
