// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import type { Member } from "@/accounts/workspace-admin/requests";
import { CreatorAvatar, CreatorsContext } from "./creators";

afterEach(cleanup);

const members = new Map<string, Member>([
  ["u1", { userId: "u1", name: "Ada Lovelace", email: "ada@example.com", role: "owner" }],
  ["u2", { userId: "u2", name: "", email: "bo@example.com", role: "member" }],
]);

describe("creator avatars", () => {
  it.each([
    ["a member by name", members, "u1", "Created by Ada Lovelace", "AL"],
    ["a member without a name by e-mail", members, "u2", "Created by bo@example.com", "B"],
    ["someone no longer a member", members, "u9", null, null],
    ["a workspace where creators are not shown", null, "u1", null, null],
  ])("%s", (_name, value, userId, title, text) => {
    const { container } = render(
      <CreatorsContext.Provider value={value}>
        <CreatorAvatar userId={userId} />
      </CreatorsContext.Provider>,
    );
    const el = container.querySelector("[data-creator]");
    expect(el?.getAttribute("title") ?? null).toBe(title);
    expect(el?.textContent ?? null).toBe(text);
  });
});
