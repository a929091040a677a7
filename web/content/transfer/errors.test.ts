import { describe, expect, it } from "vitest";
import { TransferError, transferErrorText } from "./errors";

describe("transfer errors", () => {
  it("shows the code's text, keeping the detailed message for callers", () => {
    const error = new TransferError("zip-slip", "ZIP entry escapes archive root: ../x");
    expect([error.name, error.code, error.message]).toEqual(["TransferError", "zip-slip", "ZIP entry escapes archive root: ../x"]);
    expect(transferErrorText(error)).toBe("The ZIP archive contains unsafe file paths and was rejected.");
    expect(new TransferError("cancelled").message).toBe("The transfer was cancelled.");
  });

  it("shows any other error by its own message", () => {
    expect(transferErrorText(new Error("Disk full"))).toBe("Disk full");
    expect(transferErrorText("plain")).toBe("plain");
  });
});
