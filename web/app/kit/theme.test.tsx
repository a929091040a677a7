// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { ThemeProvider, THEME_STORAGE_KEY, useTheme } from "./theme";
import { ThemeSwitcher } from "./theme-switcher";
import { installFakeMedia, type FakeMedia } from "./test-media";

const DARK = "(prefers-color-scheme: dark)";
let media: FakeMedia;

function Probe() {
  const { theme, resolvedTheme } = useTheme();
  return <output data-testid="probe">{`${theme}/${resolvedTheme}`}</output>;
}

function mount() {
  return render(
    <ThemeProvider>
      <Probe />
      <ThemeSwitcher />
    </ThemeProvider>,
  );
}

const probe = () => screen.getByTestId("probe").textContent;
const rootIsDark = () => document.documentElement.classList.contains("dark");

beforeEach(() => {
  localStorage.clear();
  document.documentElement.classList.remove("dark");
  media = installFakeMedia({ [DARK]: true });
});

afterEach(() => {
  cleanup();
  media.restore();
  vi.restoreAllMocks();
});

describe("theme provider", () => {
  it.each([
    [null, "system/dark", true],
    ["sepia", "system/dark", true],
    ["light", "light/light", false],
    ["dark", "dark/dark", true],
  ])("reads the stored theme %j", (stored, shown, dark) => {
    if (stored !== null) localStorage.setItem(THEME_STORAGE_KEY, stored);
    mount();
    expect(probe()).toBe(shown);
    expect(rootIsDark()).toBe(dark);
  });

  it("stores and applies the chosen theme, showing it pressed", () => {
    mount();
    fireEvent.click(screen.getByRole("button", { name: "Light" }));
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("light");
    expect(probe()).toBe("light/light");
    expect(rootIsDark()).toBe(false);
    expect(screen.getByRole("button", { name: "Light" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "System" }).getAttribute("aria-pressed")).toBe("false");
    expect(screen.getByRole("group", { name: "Theme" })).toBeTruthy();
  });

  it("follows the system preference only while the theme is system", () => {
    mount();
    act(() => media.set(DARK, false));
    expect([probe(), rootIsDark()]).toEqual(["system/light", false]);
    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    act(() => media.set(DARK, false));
    expect([probe(), rootIsDark()]).toEqual(["dark/dark", true]);
  });

  it("still applies the theme when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    mount();
    fireEvent.click(screen.getByRole("button", { name: "Light" }));
    expect(probe()).toBe("light/light");
  });

  it("fails outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("useTheme must be used within a ThemeProvider");
  });
});
