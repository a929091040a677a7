import { describe, expect, it } from "vitest";
import { WorkspaceRequestError } from "@/accounts/server";
import {
  expiryText,
  inviteDescription,
  invitationView,
  maskAddress,
  memberErrorText,
  parseInviteEmails,
} from "@/accounts/workspace-admin/texts";

describe("parseInviteEmails", () => {
  const many = (n: number) => Array.from({ length: n }, (_, i) => `p${i}@example.com`).join(", ");
  it.each([
    ["Ann@Example.com, ann@example.com;bob@example.org", { emails: ["ann@example.com", "bob@example.org"] }],
    ["  a@b.co\n\n c@d.io ,, ", { emails: ["a@b.co", "c@d.io"] }],
    ["ann@example, Bob@x.y, @x.y, a@@b.c", { error: "These don't look like email addresses: ann@example, @x.y, a@@b.c" }],
    [" ,; \n", { error: "Enter at least one email address." }],
    [many(20), { emails: expect.any(Array) }],
    [many(21), { error: "Invite at most 20 people at a time." }],
  ])("%j", (text, expected) => {
    expect(parseInviteEmails(text)).toEqual(expected);
  });
});

describe("expiryText", () => {
  const now = Date.parse("2026-05-01T12:00:00Z");
  it.each([
    ["2026-05-01T11:00:00Z", "Expired"],
    ["not a date", "Expired"],
    ["2026-05-02T11:00:00Z", "Expires today"],
    ["2026-05-02T12:00:00Z", "Expires today"],
    ["2026-05-02T12:00:01Z", "Expires in 2 days"],
    ["2026-05-08T12:00:00Z", "Expires in 7 days"],
  ])("%s → %s", (at, text) => expect(expiryText(at, now)).toBe(text));
});

it.each([
  ["ann@example.com", "a***@example.com"],
  ["x@y.z", "x***@y.z"],
  ["@example.com", "***"],
  ["nobody", "***"],
])("masks %s as %s", (email, masked) => expect(maskAddress(email)).toBe(masked));

it.each([
  ["admin", "Olive invited you to join Team as an admin."],
  ["Member", "Olive invited you to join Team as a member."],
  ["viewer", "Olive invited you to join Team as a viewer."],
])("describes the role %s", (role, text) => expect(inviteDescription("Olive", "Team", role)).toBe(text));

describe("memberErrorText", () => {
  const e = (status: number, code?: string, message = "raw message") => new WorkspaceRequestError(message, status, code);
  it.each([
    [new Error("x"), "Something went wrong. Try again."],
    [e(0, "NAME_MISMATCH"), "Can't reach the server. Check your connection and try again."],
    [e(400, "CANNOT_CHANGE_OWNER"), "The owner's role can't be changed. Transfer ownership instead."],
    [e(400, "OWNER_REQUIRED"), "Transfer ownership first. The owner cannot leave."],
    [e(409, "OWNER_CHANGED"), "Ownership changed while you were doing this. The list was reloaded."],
    [e(400, "NAME_MISMATCH"), "That isn't the workspace's name."],
    [e(429, "RATE_LIMITED"), "Too many invite emails this hour. Try again later."],
    [e(403, "FORBIDDEN"), "You can't do that in this workspace."],
    [e(429), "Too many tries. Wait a minute."],
    [e(503, "FORBIDDEN"), "You can't do that in this workspace."],
    [e(502), "The server had a problem. Try again in a moment."],
    [e(404), "That person or workspace is no longer there."],
    [e(400, "OTHER"), "raw message"],
  ])("%o", (err, text) => expect(memberErrorText(err)).toBe(text));
});

describe("invitationView", () => {
  const lookup = { email: "Ann@Example.com", hasAccount: true };
  const base = { lookup, lookupError: null, pending: false, signedInEmail: null as string | null };
  it.each([
    [{ lookupError: new WorkspaceRequestError("gone", 404) }, "invalid"],
    [{ lookupError: new WorkspaceRequestError("offline", 0) }, "unreachable"],
    [{ pending: true }, "loading"],
    [{}, "sign-in"],
    [{ lookup: { ...lookup, hasAccount: false } }, "sign-up"],
    [{ signedInEmail: " ann@example.COM " }, "join"],
    [{ signedInEmail: "bob@example.com" }, "wrong-account"],
  ] as const)("%o → %s", (change, view) => expect(invitationView({ ...base, ...change })).toBe(view));
});
