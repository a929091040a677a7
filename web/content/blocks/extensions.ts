// The page schema as editor extensions, in registration order.
import type { AnyExtension } from "@tiptap/core";
import { BlockContainer, BlockGroup, Doc } from "./structure";
import { TEXT_BLOCKS } from "./textBlocks";
import {
  Attachment,
  Bookmark,
  CanvasFrame,
  CodeBlock,
  Column,
  ColumnList,
  DailyTasks,
  Database,
  Divider,
  Equation,
  Image,
  PageLink,
} from "./atomBlocks";
import { Table, TableCell, TableRoles, TableRow } from "./tableNodes";
import { DateMention, HardBreak, InlineEquation, PageMention, Text } from "./inlineNodes";
import { MARKS } from "./marks";
import { BlockIds } from "./blockIdExtension";

export const pageExtensions: AnyExtension[] = [
  Doc,
  BlockGroup,
  BlockContainer,
  ...TEXT_BLOCKS,
  CodeBlock,
  Divider,
  Equation,
  Image,
  Attachment,
  Bookmark,
  PageLink,
  Database,
  CanvasFrame,
  DailyTasks,
  ColumnList,
  Column,
  Table,
  TableRow,
  TableCell,
  TableRoles,
  Text,
  HardBreak,
  InlineEquation,
  PageMention,
  DateMention,
  ...MARKS,
  BlockIds,
];
