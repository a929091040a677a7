// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Emoji } from "emojibase";
import type { LucideIcon } from "lucide-react";
import { IconPicker } from "./icon-picker";
import { buildEmojiCatalogue } from "./emoji-catalogue";
import { buildIconSet } from "./icon-set";
import { readSkinTone, SKIN_TONE_STORAGE_KEY } from "./skin-tone";

const item = (hexcode: string, label: string, order: number, group: number, tags: string[] = []) =>
  ({ hexcode, label, order, group, tags, emoji: String.fromCodePoint(parseInt(hexcode, 16)), text: "", type: 1, version: 1 }) as Emoji;

const catalogue = buildEmojiCatalogue(
  [item("1F600", "grinning face", 1, 0, ["smile"]), item("1F431", "cat face", 2, 3, ["pet"]), item("1F355", "pizza", 3, 4, ["food"])],
  [{ "1F431": "cat" }],
);
const Glyph = (() => null) as unknown as LucideIcon;
const iconSet = buildIconSet({ Star: Glyph, FileText: Glyph, ChartLine: Glyph, ChartPie: Glyph });

function mount(props: Partial<React.ComponentProps<typeof IconPicker>> = {}) {
  const onPick = vi.fn();
  render(<IconPicker onPick={onPick} loadEmoji={async () => catalogue} loadIcons={async () => iconSet} {...props} />);
  return onPick;
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("icon picker", () => {
  it("filters emoji and picks one", async () => {
    const onPick = mount();
    await screen.findByRole("gridcell", { name: "pizza" });
    fireEvent.change(screen.getByLabelText("Filter emoji"), { target: { value: "cat" } });
    expect(screen.queryByRole("gridcell", { name: "pizza" })).toBeNull();
    fireEvent.click(screen.getByRole("gridcell", { name: "cat face" }));
    expect(onPick).toHaveBeenCalledWith("🐱");

    fireEvent.change(screen.getByLabelText("Filter emoji"), { target: { value: "nothing-like-this" } });
    expect(screen.getByText("No emoji found.")).toBeTruthy();
  });

  it("picks the highlighted emoji with the keyboard", async () => {
    const onPick = mount();
    await screen.findByRole("gridcell", { name: "pizza" });
    const grid = screen.getByRole("grid", { name: "Emoji" });
    fireEvent.keyDown(screen.getByLabelText("Filter emoji"), { key: "ArrowDown" });
    fireEvent.keyDown(grid, { key: "ArrowRight" });
    fireEvent.keyDown(grid, { key: "Enter" });
    // People holds only the grinning face; the next cell is the cat in Nature.
    expect(onPick).toHaveBeenLastCalledWith("🐱");
  });

  it("shows recent emoji first and skips recent icons that are not emoji", async () => {
    mount({ recentIcons: ["🍕", "lucide:star", "blob:abc"] });
    await screen.findByText("Recent");
    const cells = screen.getAllByRole("gridcell").map((c) => c.textContent);
    expect(cells[0]).toBe("🍕");
    expect(cells).not.toContain("lucide:star");
  });

  it("reports a catalogue that fails to load", async () => {
    mount({ loadEmoji: () => Promise.reject(new Error("offline")) });
    expect(await screen.findByText("Emoji could not be loaded.")).toBeTruthy();
  });

  it("opens the icons tab for an icon, keeps its colour and filters names", async () => {
    const onPick = mount({ value: "lucide:star:#ABCDEF" });
    await screen.findByText("Popular");
    fireEvent.change(screen.getByLabelText("Filter icons"), { target: { value: "chart-pie" } });
    fireEvent.click(await screen.findByRole("gridcell", { name: "chart-pie" }));
    expect(onPick).toHaveBeenCalledWith("lucide:chart-pie:#abcdef");
  });

  it("applies a typed hex colour and refuses an invalid one", async () => {
    const onPick = mount({ value: "lucide:star" });
    await screen.findByText("Popular");
    const hex = screen.getByLabelText("Hex color");
    fireEvent.change(hex, { target: { value: "12ab" } });
    expect(screen.getByText("Use a hex color like #1b6ef3.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Apply" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(hex, { target: { value: "12AB34" } });
    fireEvent.click(screen.getByRole("button", { name: "Apply" }));
    fireEvent.click(screen.getAllByRole("gridcell", { name: "star" })[0]);
    expect(onPick).toHaveBeenCalledWith("lucide:star:#12ab34");
    fireEvent.click(screen.getByRole("button", { name: "red" }));
    fireEvent.click(screen.getAllByRole("gridcell", { name: "file-text" })[0]);
    expect(onPick).toHaveBeenLastCalledWith("lucide:file-text:red");
  });

  it("removes the icon, and offers Remove only while one is set", async () => {
    const onPick = mount({ value: "🍕" });
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect(onPick).toHaveBeenCalledWith("");
    cleanup();
    mount();
    expect(screen.queryByRole("button", { name: "Remove" })).toBeNull();
  });

  it("moves focus to the filter when a printable key is typed in the picker", async () => {
    mount();
    await screen.findByRole("gridcell", { name: "pizza" });
    const grid = screen.getByRole("grid", { name: "Emoji" });
    grid.focus();
    fireEvent.keyDown(grid, { key: "p" });
    expect(document.activeElement).toBe(screen.getByLabelText("Filter emoji"));
  });

  it("uploads the first image and reports failures", async () => {
    const upload = vi.fn().mockRejectedValueOnce(new Error("")).mockResolvedValueOnce("hash1");
    const onPick = mount({ value: "blob:old", onUpload: upload });
    const zone = screen.getByTestId("icon-drop-zone");
    const text = new File(["x"], "a.txt", { type: "text/plain" });
    const image = new File(["x"], "a.png", { type: "image/png" });
    await act(async () => fireEvent.drop(zone, { dataTransfer: { files: [text, image] } }));
    expect(upload.mock.calls[0][0]).toBe(image);
    await waitFor(() => expect(screen.getByText("The image could not be added.")).toBeTruthy());
    await act(async () => fireEvent.drop(zone, { dataTransfer: { files: [image] } }));
    await waitFor(() => expect(onPick).toHaveBeenCalledWith("blob:hash1"));
  });
});

describe("skin tone preference", () => {
  it.each([
    ["3", 3],
    ["7", 0],
    ["-1", 0],
    ["2.5", 0],
    ["dark", 0],
  ])("reads %j as %i", (stored, tone) => {
    localStorage.setItem(SKIN_TONE_STORAGE_KEY, stored);
    expect(readSkinTone()).toBe(tone);
  });
});
