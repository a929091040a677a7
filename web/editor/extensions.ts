// The block editor's extensions, in their order. Slots take the extensions
// that other parts of the editor (menus, clipboard, tables, columns, input
// rules, rich blocks) contribute.
import type { AnyExtension } from "@tiptap/core";
import type * as Y from "yjs";
import { pageExtensions } from "@/content/blocks";
import { ActiveBlock } from "./activeBlock";
import { BlockIds } from "./blockIds";
import { BlockKeymap, type ArrowCallbacks } from "./blockKeymap";
import { BlockObjects } from "./blockObjects";
import { collaborationExtensions } from "./collaboration";
import { FormatKeys } from "./formatKeys";
import { ListNumbers } from "./listNumbers";
import { MarkdownInputRules } from "./markdownInputRules";
import { installFastDecorationLookup } from "./fastDecorations";
import { installFastFragments } from "./fastFragments";
import { Placeholders } from "./placeholders";
import { defaultMountOptions, ProgressiveMount, type ProgressiveMountOptions } from "./progressiveMount";
import { partialLoadOptions } from "./partialLoad";
import { RemoteCarets, type PresenceSource } from "./remoteCarets";
import type { EditorRuntime } from "./runtime";
import { UndoInputRuleFirst } from "./undoInputRuleFirst";
import { RichBlocks } from "./views/richBlocks";
import { CodeHighlight } from "./code/highlight";
import { TableEditing } from "./table/tableEditing";
import { ColumnsNormalize } from "./columns/columnsNormalize";
import { ColumnsView } from "./columns/columnsView";
import { EditorMenuTriggers } from "./menus/menuKinds";
import { AiAssist } from "./ai/aiAssist";
import { Clipboard } from "./clipboard/clipboard";
import { LinkEditing } from "./links/linkEditing";

export type ExtensionSlot =
  | "menus"
  | "clipboard"
  | "tableEditing"
  | "markdownInputRules"
  | "columnsNormalize"
  | "columnsView"
  | "richBlocks";

export interface EditorExtensionOptions {
  doc: Y.Doc;
  field?: string;
  pageKey?: string | null;
  runtime?: EditorRuntime | null;
  placeholder?: string | null;
  /** Other people's carets; the source may be empty until presence arrives. */
  presence?: PresenceSource | null;
  arrows?: () => ArrowCallbacks;
  /** True once the editor must stop changing anything (unsupported content). */
  isFrozen?: () => boolean;
  /** Progressive mounting of long pages; off unless given. */
  progressiveMount?: Partial<ProgressiveMountOptions> | false;
  slots?: Partial<Record<ExtensionSlot, AnyExtension[]>>;
}

/** The schema's nodes and marks; the editor keeps block ids with its own incremental extension. */
export function schemaExtensions(): AnyExtension[] {
  return pageExtensions.filter((e) => e.name !== "blockId");
}

export function buildEditorExtensions(options: EditorExtensionOptions): AnyExtension[] {
  installFastDecorationLookup();
  installFastFragments();
  const slot = (name: ExtensionSlot) => options.slots?.[name] ?? [];
  const runtime = options.runtime ?? null;
  const mount = options.progressiveMount ? { ...defaultMountOptions(), ...options.progressiveMount } : null;
  const list: AnyExtension[] = [
    ...schemaExtensions(),
    ...(runtime ? [EditorMenuTriggers.configure({ runtime }), ...slot("menus")] : []),
    FormatKeys.configure({ runtime }),
    AiAssist.configure({ runtime }),
    Clipboard.configure({ runtime }),
    LinkEditing.configure({ runtime }),
    ...slot("clipboard"),
    ...collaborationExtensions({ doc: options.doc, field: options.field ?? "content", isFrozen: options.isFrozen ?? (() => false),
      loadInParts: mount ? partialLoadOptions(mount, typeof window !== "undefined" ? window.innerHeight : undefined) : null,
    }),
  ];
  if (options.presence) list.push(RemoteCarets.configure({ presence: options.presence }));
  list.push(
    UndoInputRuleFirst,
    BlockObjects.configure({ pageKey: options.pageKey ?? null, runtime }),
    TableEditing.configure({ runtime }),
    ...slot("tableEditing"),
    BlockKeymap.configure({ arrows: options.arrows ?? (() => ({})) }),
    ...(options.slots?.markdownInputRules ?? [MarkdownInputRules]),
    ColumnsNormalize,
    ...slot("columnsNormalize"),
    BlockIds,
    ColumnsView,
    ...slot("columnsView"),
    Placeholders.configure({ placeholder: options.placeholder ?? null }),
    ListNumbers,
    ActiveBlock,
    RichBlocks.configure({ runtime }),
    CodeHighlight,
    ...slot("richBlocks"),
  );
  if (options.progressiveMount) list.push(ProgressiveMount.configure(options.progressiveMount));
  return list;
}
