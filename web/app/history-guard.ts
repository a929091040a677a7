// This engine cancels a document navigation (an address loaded into the
// window, a reload) when the page writes its own history entry
// (`pushState`/`replaceState`) before the new document has arrived: the
// window then stays on the old screen. During start-up the router writes the
// address as it settles on the first screen, so an address loaded in that
// moment could be lost.
//
// Once the page is told it is being left (`beforeunload`), its own history
// writes wait. They are dropped when the page goes (`pagehide`), and made, in
// order, if it is still here after `holdMs` (the navigation did not happen).

/** How long writes wait for the page to go before they are made after all. */
export const HISTORY_HOLD_MS = 10000;

type Write = (data: unknown, unused: string, url?: string | URL | null) => void;

/** Installs the guard on `win.history`; returns the function that removes it. */
export function guardHistoryWhileLeaving(win: Window = window, holdMs = HISTORY_HOLD_MS): () => void {
  const history = win.history;
  const push: Write = history.pushState;
  const replace: Write = history.replaceState;
  let held: [Write, Parameters<Write>][] | null = null;
  let gone = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const release = () => {
    const writes = held ?? [];
    held = null;
    for (const [write, args] of writes) write.apply(history, args);
  };
  const guarded =
    (write: Write): Write =>
    (...args) => {
      if (gone) return;
      if (held) held.push([write, args]);
      else write.apply(history, args);
    };
  const onBeforeUnload = () => {
    held ??= [];
    clearTimeout(timer);
    timer = setTimeout(release, holdMs);
  };
  const onPageHide = () => {
    clearTimeout(timer);
    gone = true;
    held = null;
  };

  history.pushState = guarded(push);
  history.replaceState = guarded(replace);
  win.addEventListener("beforeunload", onBeforeUnload);
  win.addEventListener("pagehide", onPageHide);
  return () => {
    clearTimeout(timer);
    win.removeEventListener("beforeunload", onBeforeUnload);
    win.removeEventListener("pagehide", onPageHide);
    history.pushState = push;
    history.replaceState = replace;
    if (!gone) release();
  };
}
