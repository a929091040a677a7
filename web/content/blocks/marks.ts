// Marks, registered in their canonical order: link, bold, italic, strike,
// underline, highlight, textColor, code.
import { Mark, mergeAttributes } from "@tiptap/core";
import { colorOrNull } from "./colors";
import { isAllowedHref } from "./hrefs";

export const Link = Mark.create({
  name: "link",
  inclusive: false,
  addAttributes: () => ({
    href: {
      default: "",
      parseHTML: (el: HTMLElement) => el.getAttribute("href") ?? "",
      renderHTML: (a: Record<string, unknown>) => ({ href: a.href }),
    },
  }),
  // Script and file addresses never become links.
  parseHTML: () => [
    { tag: "a[href]", getAttrs: (el: HTMLElement) => (isAllowedHref(el.getAttribute("href") ?? "", true) ? null : false) },
  ],
  renderHTML: ({ HTMLAttributes }) => ["a", mergeAttributes(HTMLAttributes, { rel: "noopener noreferrer" }), 0],
});

const plainMark = (name: string, tags: string[]) =>
  Mark.create({
    name,
    parseHTML: () => tags.map((tag) => ({ tag })),
    renderHTML: ({ HTMLAttributes }) => [tags[0], HTMLAttributes, 0],
  });

export const Bold = plainMark("bold", ["strong", "b"]);
export const Italic = plainMark("italic", ["em", "i"]);
export const Strike = plainMark("strike", ["s", "del", "strike"]);
export const Underline = plainMark("underline", ["u"]);

function colorMark(name: string, tag: string, htmlName: string, fallback: string) {
  return Mark.create({
    name,
    addAttributes: () => ({
      color: {
        default: fallback,
        parseHTML: (el: HTMLElement) => colorOrNull(el.getAttribute(htmlName)) ?? fallback,
        renderHTML: (a: Record<string, unknown>) => ({ [htmlName]: String(a.color ?? fallback) }),
      },
    }),
    parseHTML: () => [{ tag: tag === "span" ? `span[${htmlName}]` : tag }],
    renderHTML: ({ HTMLAttributes }) => [tag, HTMLAttributes, 0],
  });
}

export const Highlight = colorMark("highlight", "mark", "data-highlight-color", "yellow");
export const TextColor = colorMark("textColor", "span", "data-text-color", "default");

export const Code = plainMark("code", ["code"]);

export const MARKS = [Link, Bold, Italic, Strike, Underline, Highlight, TextColor, Code];

/** Mark names in canonical order. */
export const MARK_ORDER = ["link", "bold", "italic", "strike", "underline", "highlight", "textColor", "code"] as const;
