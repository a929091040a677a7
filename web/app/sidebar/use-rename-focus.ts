// Keeps the focus in a rename field that just opened: a menu closing, or the
// row it came from, may take the focus back in the first moments.
import { useEffect, type RefObject } from "react";

export const RENAME_FOCUS_MS = 1000;

export function useRenameFocus(ref: RefObject<HTMLInputElement | null>, active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const el = ref.current;
    if (!el) return;
    el.focus();
    el.select();
    const started = performance.now();
    let frame = 0;
    let done = false;
    const stop = () => {
      done = true;
      cancelAnimationFrame(frame);
    };
    const tick = () => {
      if (done || performance.now() - started > RENAME_FOCUS_MS) return;
      const now = document.activeElement as HTMLElement | null;
      const inMenu = !!now?.closest?.("[role=menu], [data-radix-menu-content]");
      if (now !== el && !inMenu && el.isConnected) el.focus();
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    window.addEventListener("keydown", stop, true);
    window.addEventListener("pointerdown", stop, true);
    return () => {
      stop();
      window.removeEventListener("keydown", stop, true);
      window.removeEventListener("pointerdown", stop, true);
    };
  }, [ref, active]);
}
