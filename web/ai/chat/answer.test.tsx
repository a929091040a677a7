// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { AnswerView } from "@/ai/chat/answer";

afterEach(cleanup);

describe("AnswerView", () => {
  it("shows raw HTML as text and builds only its own elements", () => {
    const { container } = render(<AnswerView markdown={'<img src=x onerror="alert(1)"> **bold** <script>alert(2)</script>\n\n[x](javascript:alert(3))'} />);
    expect(container.querySelector("img, script")).toBeNull();
    expect(container.querySelector("a")).toBeNull();
    expect(container.querySelector("strong")?.textContent).toBe("bold");
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(container.textContent).toContain("<script>alert(2)</script>");
  });
});
