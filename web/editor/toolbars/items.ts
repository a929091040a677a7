// The items of the formatting toolbar after "Ask AI", registered by the
// editor's features in their order.
import type { ComponentType } from "react";
import type { Editor } from "@tiptap/core";
import type { EditorRuntime } from "../runtime";

export interface ToolbarItemProps {
  editor: Editor;
  runtime: EditorRuntime;
}

export interface FormattingToolbarItem {
  id: string;
  /** A divider is drawn before the item. */
  divider?: boolean;
  component: ComponentType<ToolbarItemProps>;
}

export const formattingToolbarItems: FormattingToolbarItem[] = [];
