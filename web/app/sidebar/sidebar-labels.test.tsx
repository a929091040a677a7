// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { useRef } from "react";
import type { SidebarMode } from "@/app/shell/sidebar-controller";
import { LABEL_OPACITY_VAR, labelOpacity, LABELS_ATTR, useLabelFade } from "./sidebar-labels";

/** A ResizeObserver the test drives: `resize(width)` reports that width for every observed element. */
function fakeResizeObserver() {
  const observers: { fn: () => void; els: Element[] }[] = [];
  let width = 0;
  vi.stubGlobal(
    "ResizeObserver",
    class {
      entry: { fn: () => void; els: Element[] };
      constructor(fn: () => void) {
        this.entry = { fn, els: [] };
        observers.push(this.entry);
      }
      observe(el: Element) {
        this.entry.els.push(el);
        el.getBoundingClientRect = () => new DOMRect(0, 0, width, 500);
      }
      disconnect() {
        this.entry.els = [];
      }
    },
  );
  return (w: number) => {
    width = w;
    for (const o of observers) if (o.els.length) o.fn();
  };
}

function Nav({ mode }: { mode: SidebarMode }) {
  const ref = useRef<HTMLElement | null>(null);
  useLabelFade(ref, mode);
  return <nav ref={ref} data-testid="nav" />;
}

afterEach(() => vi.unstubAllGlobals());

describe("label fade", () => {
  it.each([
    [52, 240, 0],
    [160, 240, 0],
    [52 + 0.7 * 188, 240, 0],
    [52 + 0.85 * 188, 240, 0.5],
    [240, 240, 1],
    [300, 240, 1],
  ])("width %d of %d gives %d", (width, full, want) => {
    expect(labelOpacity(width, full)).toBeCloseTo(want, 5);
  });
});

describe("label fade on the sidebar", () => {
  it("hides labels by the attribute at the rail's width and sets the opacity variable only in between", () => {
    const resize = fakeResizeObserver();
    const { rerender, getByTestId } = render(<Nav mode="collapsed" />);
    const nav = getByTestId("nav");
    const state = () => {
      const v = nav.style.getPropertyValue(LABEL_OPACITY_VAR);
      return [nav.getAttribute(LABELS_ATTR), v === "" ? "" : Number(v).toFixed(2)];
    };
    // [step, what the labels' state is after it]; the full width is the default 240.
    const steps: [string, () => void, (string | null)[]][] = [
      ["collapsed", () => {}, ["hidden", ""]],
      ["docked", () => rerender(<Nav mode="docked" />), [null, ""]],
      ["a width between", () => resize(52 + 0.85 * 188), [null, "0.50"]],
      ["the full width", () => resize(240), [null, ""]],
      ["collapsed again", () => rerender(<Nav mode="collapsed" />), ["hidden", ""]],
      ["held open at full width", () => resize(240), [null, ""]],
      ["back at the rail's width", () => resize(52), ["hidden", ""]],
    ];
    for (const [name, step, want] of steps) {
      act(step);
      expect(state(), name).toEqual(want);
    }
  });
});
