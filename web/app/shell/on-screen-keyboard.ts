// Whether an on-screen keyboard covers part of the window.
import { useEffect, useState } from "react";

const KEYBOARD_MIN_COVER = 120;

function editableFocused(): boolean {
  const el = document.activeElement as HTMLElement | null;
  if (!el) return false;
  if (el.isContentEditable) return true;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) return !["button", "checkbox", "radio", "submit", "reset", "file", "range", "color"].includes(el.type);
  return false;
}

function coarsePointer(): boolean {
  try {
    return window.matchMedia?.("(pointer: coarse)").matches ?? false;
  } catch {
    return false;
  }
}

export function keyboardOpenNow(): boolean {
  const vv = window.visualViewport;
  if (vv && window.innerHeight - vv.height >= KEYBOARD_MIN_COVER) return true;
  return coarsePointer() && editableFocused();
}

export function useOnScreenKeyboard(): boolean {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const update = () => setOpen(keyboardOpenNow());
    update();
    const vv = window.visualViewport;
    vv?.addEventListener("resize", update);
    document.addEventListener("focusin", update);
    document.addEventListener("focusout", update);
    return () => {
      vv?.removeEventListener("resize", update);
      document.removeEventListener("focusin", update);
      document.removeEventListener("focusout", update);
    };
  }, []);
  return open;
}
