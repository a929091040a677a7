// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { readSnapshot } from "../snapshot";
import { addTemplate } from "../templates";

vi.mock("@/app/kit/toaster", () => {
  const toast = () => {};
  toast.error = () => {};
  return { toast };
});

import { DatabaseContext, useDatabaseContainer } from "./context";
import { TemplateEditor } from "./template-editor";
import { containerFixture } from "./container-fixture";

afterEach(cleanup);

describe("row template editor", () => {
  it("draws the template's icon through its art, leaves the name into the body, and comes back from the body's start", async () => {
    const { db, input } = containerFixture();
    const leave = vi.fn();
    let templateId = "";
    function Host() {
      const ctx = useDatabaseContainer({
        ...input,
        notify: () => {},
        openRow: () => {},
      });
      if (!ctx) return null;
      if (!templateId) templateId = addTemplate(db, { name: "Standup", userId: "u1" });
      return (
        <DatabaseContext.Provider value={ctx}>
          <TemplateEditor
            templateId={templateId}
            databaseTitle="Tasks"
            onBack={() => {}}
            onOpenTemplate={() => {}}
            missing={null}
            onLeaveName={leave}
            body={(focusName) => (
              <button type="button" onClick={focusName}>
                Up from the body
              </button>
            )}
            art={(t, fields) => (
              <div>
                <button type="button" onClick={() => ctx.actions.updateTemplate(t.id, { icon: "🌿" })}>
                  Icon {t.icon ?? "none"}
                </button>
                {fields}
              </div>
            )}
          />
        </DatabaseContext.Provider>
      );
    }
    render(<Host />);
    fireEvent.click(await screen.findByRole("button", { name: "Icon none" }));
    await screen.findByRole("button", { name: "Icon 🌿" });
    expect(readSnapshot(db).templates[0].icon).toBe("🌿");

    const name = screen.getByRole("textbox", { name: "Template name" }) as HTMLInputElement;
    name.setSelectionRange(2, 2);
    fireEvent.keyDown(name, { key: "ArrowDown" });
    expect(leave).not.toHaveBeenCalled();
    fireEvent.keyDown(name, { key: "Enter" });
    expect(leave).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole("button", { name: "Up from the body" }));
    await waitFor(() => expect(document.activeElement).toBe(name));
    expect(name.selectionStart).toBe(name.value.length);
  });
});
