// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Button } from "./button";
import { Badge } from "./badge";
import { Tooltip, TooltipContent, TooltipTrigger } from "./tooltip";
import { installFakeMedia, type FakeMedia } from "./test-media";
import { PresenceAvatars } from "./presence-avatars";

let media: FakeMedia | null = null;
afterEach(() => {
  cleanup();
  media?.restore();
  media = null;
});

describe("kit components", () => {
  it("mark their slot and let extra classes win over their own", () => {
    render(
      <>
        <Button className="h-10 px-6">Save</Button>
        <Badge variant="danger">Failed</Badge>
      </>,
    );
    const button = screen.getByRole("button", { name: "Save" });
    expect(button.dataset.slot).toBe("button");
    expect(button.getAttribute("type")).toBe("button");
    expect(button.className).toContain("h-10");
    expect(button.className).not.toMatch(/\bh-8\b/);
    expect(button.className).not.toMatch(/\bpx-3\b/);
    expect(screen.getByText("Failed").dataset.slot).toBe("badge");
  });

  it("never opens an uncontrolled tooltip on a device without hover", async () => {
    media = installFakeMedia({ "(hover: hover)": false });
    render(
      <>
        <Tooltip>
          <TooltipTrigger>Free</TooltipTrigger>
          <TooltipContent>free tip</TooltipContent>
        </Tooltip>
        <Tooltip open>
          <TooltipTrigger>Held</TooltipTrigger>
          <TooltipContent>held tip</TooltipContent>
        </Tooltip>
      </>,
    );
    await act(async () => {
      fireEvent.focus(screen.getByText("Free"));
      fireEvent.pointerMove(screen.getByText("Free"));
    });
    expect(screen.queryAllByText("free tip")).toHaveLength(0);
    expect(screen.getAllByText("held tip").length).toBeGreaterThan(0);
  });

  it("shows three people and counts the others", () => {
    const people = ["Ada Lovelace", "Grace Hopper", "Alan Turing", "Edsger Dijkstra", "Barbara Liskov"].map((name, i) => ({ id: `u${i}`, name }));
    render(<PresenceAvatars people={people} />);
    const group = screen.getByRole("group", { name: "People on this page" });
    expect(group.textContent).toBe("ALGHAT+2");
    expect(screen.getByLabelText("Edsger Dijkstra, Barbara Liskov")).toBeTruthy();
  });
});
