// Code blocks and the blocks that hold no content.
import { Node, mergeAttributes } from "@tiptap/core";
import { atomBlock } from "./blockNode";
import { dataAttr } from "./htmlAttrs";
import { cleanAttachmentName, cleanAttachmentSrc } from "./attachment";

const positive = (v: unknown) => (typeof v === "number" && v > 0 ? v : null);

export const CODE_VIEWS = ["both", "code", "diagram"] as const;

export const CodeBlock = Node.create({
  name: "codeBlock",
  group: "blockContent",
  content: "text*",
  marks: "",
  code: true,
  defining: true,
  addAttributes: () => ({
    language: dataAttr("language", null, { read: (v) => (typeof v === "string" && v !== "" ? v : null) }),
    wrap: dataAttr("wrap", false),
    view: dataAttr("view", "both"),
  }),
  parseHTML: () => [{ tag: 'div[data-content-type="codeBlock"]', preserveWhitespace: "full" }],
  renderHTML: ({ HTMLAttributes }) => [
    "div",
    mergeAttributes({ "data-content-type": "codeBlock" }, HTMLAttributes),
    ["pre", ["code", 0]],
  ],
});

export const Divider = atomBlock({ name: "divider" });

export const Equation = atomBlock({ name: "equation", attrs: () => ({ latex: dataAttr("latex", "") }) });

export const Image = atomBlock({
  name: "image",
  attrs: () => ({
    src: dataAttr("src", ""),
    alt: dataAttr("alt", ""),
    caption: dataAttr("caption", ""),
    width: dataAttr("width", null, { kind: "number", read: positive }),
  }),
});

export const Attachment = atomBlock({
  name: "attachment",
  attrs: () => ({
    src: dataAttr("src", "", { read: cleanAttachmentSrc }),
    name: dataAttr("name", "", { read: cleanAttachmentName }),
    size: dataAttr("size", null, { kind: "number", read: (v) => (typeof v === "number" && v >= 0 ? v : null) }),
    mime: dataAttr("mime", ""),
    caption: dataAttr("caption", ""),
  }),
});

export const Bookmark = atomBlock({
  name: "bookmark",
  attrs: () => ({
    url: dataAttr("url", ""),
    title: dataAttr("title", null),
    description: dataAttr("description", null),
    image: dataAttr("image", null),
    favicon: dataAttr("favicon", null),
  }),
});

export const PageLink = atomBlock({ name: "pageLink", attrs: () => ({ pageId: dataAttr("pageId", "") }) });

export const Database = atomBlock({ name: "database", attrs: () => ({ databaseId: dataAttr("databaseId", "") }) });

export const CanvasFrame = atomBlock({
  name: "canvasFrame",
  attrs: () => ({
    frameId: dataAttr("frameId", ""),
    pageId: dataAttr("pageId", ""),
    title: dataAttr("title", ""),
    caption: dataAttr("caption", ""),
  }),
});

export const DailyTasks = atomBlock({
  name: "dailyTasks",
  attrs: () => ({ sources: dataAttr("sources", ""), day: dataAttr("day", "") }),
});

export const ColumnList = atomBlock({ name: "columnList", selectable: false, draggable: false });

export const Column = atomBlock({
  name: "column",
  selectable: false,
  attrs: () => ({ width: dataAttr("width", null, { kind: "number", read: positive }) }),
});
