// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RestoreDialog } from "@/app/backup/restore-dialog";

const summary = { workspaceId: "w1", workspaceName: "Plans", createdAt: 0, pages: 2, blobs: 1, bytes: 2048, omitted: { count: 1, bytes: 10 } };

afterEach(cleanup);

describe("RestoreDialog", () => {
  it("replaces only after the workspace name is typed, and shows a refusal as it is", async () => {
    const restore = vi.fn(async () => {
      throw new Error("The backup is damaged: docs/0.bin is missing.");
    });
    render(<RestoreDialog file={new Blob()} summary={summary} existingName=" Plans " restore={restore} onRestored={() => {}} onClose={() => {}} />);
    expect(screen.getByText("Incomplete backup: 1 files (10 B) were left out")).toBeTruthy();
    fireEvent.click(screen.getByText("Replace"));
    const confirm = screen.getByText("Replace workspace") as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Workspace name"), { target: { value: "Plan" } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Workspace name"), { target: { value: "Plans  " } });
    expect(confirm.disabled).toBe(false);
    fireEvent.click(confirm);
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("The backup is damaged: docs/0.bin is missing."));
    expect(restore).toHaveBeenCalledWith(expect.any(Blob), "replace");
  });

  it("restores a backup that is new to the device with its own id", async () => {
    const restore = vi.fn(async () => ({ workspaceId: "w1", name: "Plans" }));
    const onRestored = vi.fn();
    render(<RestoreDialog file={new Blob()} summary={summary} existingName={null} restore={restore} onRestored={onRestored} onClose={() => {}} />);
    fireEvent.click(screen.getByText("Restore"));
    await waitFor(() => expect(onRestored).toHaveBeenCalledWith({ workspaceId: "w1", name: "Plans" }));
    expect(restore).toHaveBeenCalledWith(expect.any(Blob), "replace");
  });
});
