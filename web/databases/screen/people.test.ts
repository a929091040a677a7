import { describe, expect, it } from "vitest";
import { contextPeople } from "./people";

describe("contextPeople", () => {
  it.each([
    ["a local workspace: only the user", null, ["u1:Me"], { u1: "Me", u9: "Unknown user" }],
    ["members without the user: the user first as Me", new Map([["u2", "Ann"]]), ["u1:Me", "u2:Ann"], { u1: "Me", u2: "Ann", u9: "Unknown user" }],
    ["members with the user: their own name", new Map([["u2", "Ann"], ["u1", "Kim"]]), ["u2:Ann", "u1:Kim"], { u1: "Kim", u2: "Ann" }],
  ])("%s", (_, members, people, names) => {
    const got = contextPeople("u1", members);
    expect(got.people.map((p) => `${p.id}:${p.name}`)).toEqual(people);
    for (const [id, name] of Object.entries(names)) expect(got.userName(id)).toBe(name);
  });
});
