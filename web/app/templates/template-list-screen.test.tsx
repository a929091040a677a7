// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import * as Y from "yjs";
import { indexDocName } from "@/content/names";
import { createPageTemplate, listPageTemplates } from "@/content/templates";
import { getNode } from "@/content/index-doc";
import { renderAt, workspaceHarness, type Harness, useAppTestEnvironment } from "@/app/shell/test-harness";

const testMedia = useAppTestEnvironment();

async function storedIndex(h: Harness): Promise<Y.Doc> {
  const doc = new Y.Doc();
  const bytes = await h.store.loadDoc(indexDocName(h.workspace.id));
  if (bytes) Y.applyUpdate(doc, bytes);
  return doc;
}

describe("templates screen", () => {
  it("lists workspace templates and starters, and creates a page from a starter", async () => {
    const h = await workspaceHarness((doc) => {
      createPageTemplate(doc, { name: "Standup", description: "Daily sync" });
      createPageTemplate(doc, { name: "" });
    });
    const { router } = renderAt(h, `/w/${h.workspace.id}/templates/`);
    const list = await screen.findByRole("list", { name: "Workspace templates" }, { timeout: 15000 });
    expect(within(list).getByText("Standup")).toBeTruthy();
    expect(within(list).getByText("Untitled template")).toBeTruthy();
    expect(within(list).getByText(/^Daily sync · Updated /)).toBeTruthy();

    const starters = screen.getByRole("list", { name: "Starter templates" });
    const brainstorm = within(starters).getByText("Brainstorm").closest("li")!;
    fireEvent.click(within(brainstorm as HTMLElement).getByRole("button", { name: "Use" }));
    await waitFor(() => expect(router.state.location.pathname).toMatch(/\/p\/[\w-]{21}$/), { timeout: 15000 });
    const pageId = router.state.location.pathname.split("/").pop()!;
    await waitFor(async () => expect(getNode(await storedIndex(h), pageId)?.title).toMatch(/^Brainstorm — \d{4}-\d{2}-\d{2}$/), { timeout: 15000 });
  });

  it("shows the empty text and opens a new template's editor", async () => {
    const h = await workspaceHarness();
    const { router } = renderAt(h, `/w/${h.workspace.id}/templates/`);
    expect(await screen.findByText("No templates yet. Create one or add a starter template below.", undefined, { timeout: 15000 })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /New template/ }));
    await waitFor(() => expect(router.state.location.pathname).toMatch(/\/templates\/[\w-]{21}$/), { timeout: 15000 });
    expect(await screen.findByLabelText("Template name", undefined, { timeout: 15000 })).toBeTruthy();
    expect(screen.getByText("Editing template")).toBeTruthy();
    await waitFor(async () => expect(listPageTemplates(await storedIndex(h))).toHaveLength(1), { timeout: 15000 });
  });
});
