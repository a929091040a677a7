// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { ConfirmDialog } from "./confirm-dialog";

afterEach(cleanup);

function deferred() {
  let resolve!: () => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<void>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

function Harness({ action, busyLabel, log }: { action: () => Promise<void> | void; busyLabel?: string; log: string[] }) {
  const [open, setOpen] = useState(true);
  return (
    <ConfirmDialog
      open={open}
      onOpenChange={(next) => {
        log.push(`open:${next}`);
        setOpen(next);
      }}
      title="Delete this page?"
      description="It moves to the trash."
      confirmLabel="Delete"
      busyLabel={busyLabel}
      onConfirm={action}
    />
  );
}

describe("confirmation dialog", () => {
  it("closes first and then runs the action without a busy label", async () => {
    const log: string[] = [];
    render(<Harness log={log} action={() => void log.push("action")} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete" })));
    expect(log).toEqual(["open:false", "action"]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("cancels without running the action", () => {
    const action = vi.fn();
    render(<Harness log={[]} action={action} />);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(action).not.toHaveBeenCalled();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["succeeds", (d: ReturnType<typeof deferred>) => d.resolve()],
    ["fails", (d: ReturnType<typeof deferred>) => d.reject(new Error("nope"))],
  ])("stays open and busy while the action runs, and closes when it %s", async (_, settle) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const d = deferred();
    render(<Harness log={[]} busyLabel="Deleting…" action={() => d.promise} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete" })));

    const busy = screen.getByRole("button", { name: "Deleting…" }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Cancel" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeTruthy();

    await act(async () => {
      settle(d);
      await d.promise.catch(() => {});
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    vi.restoreAllMocks();
  });
});
