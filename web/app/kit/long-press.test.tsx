// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { useLongPressMenu } from "./long-press";

function Row({ onMenu }: { onMenu: (e: MouseEvent) => void }) {
  const handlers = useLongPressMenu();
  return (
    <div data-testid="row" {...handlers} ref={(el) => el?.addEventListener("contextmenu", onMenu as EventListener)}>
      row
    </div>
  );
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("long press", () => {
  it.each([
    ["a still finger held 500 ms opens the menu at the press", "touch", 3, 500, 1],
    ["a finger that moved more than 8 px does not", "touch", 9, 500, 0],
    ["a finger lifted early does not", "touch", 0, 499, 0],
    ["a mouse held down does not", "mouse", 0, 800, 0],
  ])("%s", (_name, pointerType, moved, held, menus) => {
    vi.useFakeTimers();
    const onMenu = vi.fn();
    const { getByTestId } = render(<Row onMenu={onMenu} />);
    const row = getByTestId("row");
    fireEvent.pointerDown(row, { pointerType, clientX: 10, clientY: 10 });
    if (moved) fireEvent.pointerMove(row, { pointerType, clientX: 10 + moved, clientY: 10 });
    act(() => void vi.advanceTimersByTime(held));
    if (held < 500) fireEvent.pointerUp(row, { pointerType });
    act(() => void vi.advanceTimersByTime(1000));
    expect(onMenu).toHaveBeenCalledTimes(menus);
    if (menus) expect(onMenu.mock.calls[0][0]).toMatchObject({ clientX: 10, clientY: 10 });
  });
});
