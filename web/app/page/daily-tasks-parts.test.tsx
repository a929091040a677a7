// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { appLocale } from "@/databases/screen/context";
import { DayButton, sinceText } from "./daily-tasks-parts";

afterEach(cleanup);

describe("daily tasks parts", () => {
  it.each([
    ["2026-03-10", "2026-03-12", { weekday: "long" }],
    ["2026-03-06", "2026-03-12", { weekday: "long" }],
    ["2026-03-05", "2026-03-12", { month: "short", day: "numeric" }],
  ] as const)("a task started %s reads, on %s, in the form %j", (day, today, form) => {
    const [y, m, d] = day.split("-").map(Number);
    expect(sinceText(day, today)).toBe(new Date(y, m - 1, d).toLocaleDateString(appLocale(), form));
  });

  it("follows today again, or pins a day that is not after today", () => {
    const setDay = vi.fn();
    render(<DayButton pinned="2026-03-02" today="2026-03-12" writable setDay={setDay} />);
    fireEvent.click(screen.getByRole("button", { name: /^Day: / }));
    fireEvent.click(screen.getByRole("button", { name: "Follow today" }));
    expect(setDay).toHaveBeenLastCalledWith("");

    fireEvent.click(screen.getByRole("button", { name: /^Day: / }));
    fireEvent.click(screen.getByRole("button", { name: "Pin to date" }));
    const dayButton = (n: number) => [...document.querySelectorAll("[data-day] button, td button")].find((b) => b.textContent === String(n) && !b.closest("[data-outside]")) as HTMLButtonElement;
    expect(dayButton(13).disabled).toBe(true);
    fireEvent.click(dayButton(9));
    expect(setDay).toHaveBeenLastCalledWith("2026-03-09");
  });

  it("shows the day without a menu to readers", () => {
    render(<DayButton pinned={null} today="2026-03-12" writable={false} setDay={() => {}} />);
    expect(screen.getByText("Today")).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
  });
});
