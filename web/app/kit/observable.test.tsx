// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { createObservable, useMediaQuery, useObservable, type Observable } from "./observable";

afterEach(cleanup);

describe("observable value", () => {
  it("tells listeners only of real changes, until they unsubscribe", () => {
    const value = createObservable({ n: 1 });
    const heard = vi.fn();
    const stop = value.subscribe(heard);
    const same = value.get();
    value.set(same);
    expect(heard).not.toHaveBeenCalled();
    value.set({ n: 1 });
    expect(heard).toHaveBeenCalledTimes(1);
    stop();
    value.set({ n: 2 });
    expect(heard).toHaveBeenCalledTimes(1);
    expect(value.get()).toEqual({ n: 2 });
  });

  it("re-renders a view only when its selected part changes", () => {
    const state = createObservable({ title: "A", count: 0 });
    let renders = 0;
    function Title({ source }: { source: Observable<{ title: string; count: number }> }) {
      renders++;
      return <span data-testid="title">{useObservable(source, (s) => s.title)}</span>;
    }
    render(<Title source={state} />);
    const initial = renders;
    act(() => state.set({ title: "A", count: 1 }));
    expect(renders).toBe(initial);
    act(() => state.set({ title: "B", count: 1 }));
    expect(screen.getByTestId("title").textContent).toBe("B");
    expect(renders).toBe(initial + 1);
  });

  it("keeps a derived object stable under a custom equality", () => {
    const state = createObservable({ ids: ["a", "b"], other: 0 });
    const seen: string[][] = [];
    function Ids() {
      const ids = useObservable(state, (s) => [...s.ids], (a, b) => a.join() === b.join());
      seen.push(ids);
      return null;
    }
    render(<Ids />);
    act(() => state.set({ ids: ["a", "b"], other: 1 }));
    expect(new Set(seen).size).toBe(1);
  });
});

describe("media query binding", () => {
  it("is false when the page cannot evaluate media queries", () => {
    const original = window.matchMedia;
    // @ts-expect-error simulating an engine without matchMedia
    delete window.matchMedia;
    function Probe() {
      return <span data-testid="m">{String(useMediaQuery("(hover: hover)"))}</span>;
    }
    try {
      render(<Probe />);
      expect(screen.getByTestId("m").textContent).toBe("false");
    } finally {
      window.matchMedia = original;
    }
  });
});
