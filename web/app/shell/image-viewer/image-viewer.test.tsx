// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { StoreContext, type StoreContextValue } from "@/app/app-store";
import { ImageViewer } from "@/app/shell/image-viewer/image-viewer";
import type { ImageViewerRequest } from "@/app/shell/image-viewer/viewer-state";

afterEach(cleanup);

const images = (n: number) => Array.from({ length: n }, (_, i) => ({ key: `k${i}`, src: `https://img.test/${i}.png`, alt: `pic ${i}` }));

function show(request: ImageViewerRequest) {
  const onChange = vi.fn();
  const ctx = { store: {} } as unknown as StoreContextValue;
  const view = render(
    <StoreContext.Provider value={ctx}>
      <ImageViewer request={request} onChange={onChange} />
    </StoreContext.Provider>,
  );
  return { onChange, ...view };
}

async function loaded() {
  const img = await screen.findByRole("img");
  act(() => void fireEvent.load(img));
  return screen.getByTestId("image-viewer");
}

const zoomLabel = () => screen.getByRole("button", { name: "Zoom to 100%" }).textContent;

describe("image viewer", () => {
  it("zooms by the steps and stops at the limits", async () => {
    show({ images: images(1), index: 0, where: "page" });
    const viewer = await loaded();
    expect(zoomLabel()).toBe("100%");
    for (let i = 0; i < 5; i++) fireEvent.keyDown(viewer, { key: "+" });
    expect(zoomLabel()).toBe("600%");
    fireEvent.keyDown(viewer, { key: "+" });
    expect(zoomLabel()).toBe("800%");
    fireEvent.keyDown(viewer, { key: "=" });
    expect(zoomLabel()).toBe("800%");
    fireEvent.keyDown(viewer, { key: "0" });
    expect(zoomLabel()).toBe("100%");
    for (let i = 0; i < 3; i++) fireEvent.keyDown(viewer, { key: "-" });
    expect(zoomLabel()).toBe("25%");
    fireEvent.keyDown(viewer, { key: "-" });
    expect(zoomLabel()).toBe("10%");
    // Zoom keys with a modifier belong to the application.
    fireEvent.keyDown(viewer, { key: "+", ctrlKey: true });
    expect(zoomLabel()).toBe("10%");
  });

  it("pages with the arrow keys, wrapping around", async () => {
    const { onChange } = show({ images: images(3), index: 0, where: "page" });
    const viewer = await loaded();
    screen.getByText("1 / 3");
    fireEvent.keyDown(viewer, { key: "ArrowLeft" });
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ index: 2 }));
  });

  it("deleting the only image closes the viewer", async () => {
    const onDelete = vi.fn();
    const { onChange } = show({ images: images(1), index: 0, where: "canvas", onDelete });
    const viewer = await loaded();
    fireEvent.keyDown(viewer, { key: "Delete" });
    await screen.findByText("Delete this image?");
    screen.getByText("It will be removed from this canvas.");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete" })));
    expect(onDelete).toHaveBeenCalledWith("k0");
    expect(onChange).toHaveBeenLastCalledWith(null);
  });

  it("after deleting the last of several images shows the one before", async () => {
    const onDelete = vi.fn();
    const { onChange } = show({ images: images(3), index: 2, where: "page", onDelete });
    await loaded();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete image" })));
    await act(async () => fireEvent.click(await screen.findByRole("button", { name: "Delete" })));
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ index: 1, images: images(3).slice(0, 2) }));
  });
});
