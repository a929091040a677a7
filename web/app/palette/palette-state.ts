// The palette's open flag: one for the page, closed at start.
import { createObservable } from "@/app/kit/observable";

export const paletteOpen = createObservable(false);

export const openPalette = (): void => paletteOpen.set(true);
export const setPaletteOpen = (open: boolean): void => paletteOpen.set(open);
