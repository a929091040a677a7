// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { GroupList } from "./group-list";

// The page's scroll container is 400 pixels tall; the engine lays out nothing else.
const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight");
beforeEach(() => {
  Object.defineProperty(HTMLElement.prototype, "clientHeight", {
    configurable: true,
    get(this: HTMLElement) {
      return this.hasAttribute("data-page-scroll") ? 400 : 0;
    },
  });
});
afterEach(() => {
  cleanup();
  if (height) Object.defineProperty(HTMLElement.prototype, "clientHeight", height);
});

it.each([
  [50, false],
  [60, true],
])("%i groups: virtualised %s", async (count, virtual) => {
  const view = render(
    <div data-page-scroll="" style={{ height: 400, overflowY: "auto" }}>
      <GroupList count={count} render={(i) => <p data-testid="group">group {i}</p>} />
    </div>,
  );
  const shown = (await view.findAllByTestId("group")).length;
  expect(view.container.querySelector("[data-virtual]") !== null).toBe(virtual);
  if (virtual) expect(shown).toBeLessThan(count);
  else expect(shown).toBe(count);
});
