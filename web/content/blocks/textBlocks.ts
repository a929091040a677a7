// Blocks that hold inline content.
import { dataAttr } from "./htmlAttrs";
import { textBlock } from "./blockNode";
import { isColorName } from "./colors";

export const CALLOUT_ICON = "\u{1F4A1}";
export const CALLOUT_COLOR = "blue";

export const Paragraph = textBlock({ name: "paragraph" });

export const Heading = textBlock({
  name: "heading",
  attrs: () => ({
    level: dataAttr("level", 1, {
      read: (v) => (typeof v === "number" && Number.isInteger(v) && v >= 1 && v <= 6 ? v : 1),
    }),
  }),
});

export const BulletListItem = textBlock({ name: "bulletListItem" });

export const NumberedListItem = textBlock({
  name: "numberedListItem",
  attrs: () => ({ start: dataAttr("start", null, { kind: "number" }) }),
});

export const CheckListItem = textBlock({
  name: "checkListItem",
  attrs: () => ({ checked: dataAttr("checked", false) }),
});

export const ToggleListItem = textBlock({ name: "toggleListItem" });

export const Quote = textBlock({ name: "quote" });

export const Callout = textBlock({
  name: "callout",
  attrs: () => ({
    icon: dataAttr("icon", CALLOUT_ICON, { read: (v) => (typeof v === "string" && v !== "" ? v : CALLOUT_ICON) }),
    color: dataAttr("color", CALLOUT_COLOR, { read: (v) => (isColorName(v) ? v : CALLOUT_COLOR) }),
  }),
});

export const TEXT_BLOCKS = [
  Paragraph,
  Heading,
  BulletListItem,
  NumberedListItem,
  CheckListItem,
  ToggleListItem,
  Quote,
  Callout,
];
