// Long transfers give the event loop a turn now and then, so that the page
// stays responsive while thousands of files are read or written.

/** A turn of the event loop. */
export const turn = (): Promise<void> => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Work this long without a turn is cut. */
export const PACE_MS = 16;

/** A function that gives the event loop a turn when `PACE_MS` of work went by since the last one. */
export function pacer(): () => Promise<void> {
  let since = Date.now();
  return async () => {
    if (Date.now() - since < PACE_MS) return;
    await turn();
    since = Date.now();
  };
}
