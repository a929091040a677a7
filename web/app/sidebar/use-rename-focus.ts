// Keeps the focus in a rename field that just opened: a menu closing, or the
// row it came from, may take the focus back in the first moments.
import { useEffect, useRef, type RefObject } from "react";

export const RENAME_FOCUS_MS = 1000;

/**
 * Focuses the field and guards its focus for the first second, until the user
 * presses a key or a pointer button. The answer is true while the guard holds:
 * a blur then is not the user leaving the field.
 */
export function useRenameFocus(ref: RefObject<HTMLInputElement | null>, active: boolean, onLost?: () => void): RefObject<boolean> {
  const guarding = useRef(false);
  const lost = useRef(onLost);
  lost.current = onLost;
  useEffect(() => {
    if (!active) return;
    const el = ref.current;
    if (!el) return;
    // Guarded before the field takes the focus: a menu still closing may take
    // it back at once, and that blur must not end the rename.
    guarding.current = true;
    el.focus();
    el.select();
    const started = performance.now();
    let frame = 0;
    let done = false;
    const stop = () => {
      done = true;
      guarding.current = false;
      cancelAnimationFrame(frame);
    };
    const tick = () => {
      if (done) return;
      if (performance.now() - started > RENAME_FOCUS_MS) {
        stop();
        // A field that lost the focus to a menu and never got it back counts as left.
        if (document.activeElement !== el) lost.current?.();
        return;
      }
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
  return guarding;
}
