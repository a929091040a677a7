// The formatting toolbar's own items after "Ask AI": turn into, align, the
// mark toggles, the colour panel, "Turn into page" and "More".
import type { ReactNode } from "react";
import type { Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { TextSelection } from "@tiptap/pm/state";
import {
  AlignCenter, AlignLeft, AlignRight, Bold, Check, ChevronDown, Code, FileOutput, Italic, Link, MoreHorizontal, Palette, Strikethrough, Underline,
} from "lucide-react";
import { SUBMENU_EDGE_MARGIN } from "../menus/submenuSide";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuSeparator, DropdownMenuTrigger } from "@/app/kit/dropdown-menu";
import { COLOR_NAMES, type ColorName } from "@/content/blocks/colors";
import { setBlocksType } from "../blockTransform";
import { TURN_INTO_TYPES, typeLabel } from "../blockTypes";
import { openLinkEditor } from "../links/linkEditing";
import { dispatchOwnStep } from "../ownStep";
import type { EditorRuntime } from "../runtime";
import { blockAround } from "../structure/tree";
import { formattingToolbarItems, type FormattingToolbarItem, type ToolbarItemProps } from "./items";

const isApple = () => typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);
const shortcut = (keys: string) => (isApple() ? keys.replace("Mod ", "⌘").replace("Shift ", "⇧") : keys.replace("Mod ", "Ctrl+").replace("Shift ", "Shift+"));
const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
// The toolbar's panels keep the submenu margin from the window's edges, so near
// the right edge they open towards the left.
const overlay = { "data-editor-overlay": "", collisionPadding: SUBMENU_EDGE_MARGIN };
const buttonClass = "inline-flex h-7 min-w-7 items-center justify-center gap-1 rounded-md px-1.5 text-[13px] hover:bg-hover aria-pressed:bg-active";

/** Text blocks (not tables, not inside tables) the selection touches, with their container positions. */
function selectedTextBlocks(editor: Editor): { content: PMNode; containerPos: number }[] {
  const { from, to } = editor.state.selection;
  const out: { content: PMNode; containerPos: number }[] = [];
  editor.state.doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === "table") return false;
    if (node.isTextblock) {
      const block = blockAround(editor.state.doc.resolve(pos + 1));
      if (block && !out.some((o) => o.containerPos === block.pos)) out.push({ content: node, containerPos: block.pos });
      return false;
    }
    return true;
  });
  return out;
}

function ToolbarButton({ label, tip, pressed, onClick, children }: { label: string; tip?: string; pressed?: boolean; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={tip ? `${label} ${tip}` : label}
      aria-pressed={pressed}
      className={buttonClass}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

function TurnInto({ editor }: ToolbarItemProps) {
  const blocks = selectedTextBlocks(editor);
  const labels = blocks.map((b) => typeLabel(b.content) ?? "Text");
  const current = labels.length === 0 ? "Text" : labels.every((l) => l === labels[0]) ? labels[0] : "Mixed";
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <button type="button" className={buttonClass} aria-label={`Turn into (${current})`} onMouseDown={(e) => e.preventDefault()}>
          {current}
          <ChevronDown className="size-3.5" />
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent {...overlay} onCloseAutoFocus={(e) => e.preventDefault()}>
        {TURN_INTO_TYPES.map((t) => (
          <DropdownMenuItem
            key={t.label}
            onSelect={() => {
              const { from, to } = editor.state.selection;
              const differ = selectedTextBlocks(editor).filter((b) => typeLabel(b.content) !== t.label);
              const tr = setBlocksType(editor.state.tr, differ.map((b) => b.containerPos), t.target);
              const max = tr.doc.content.size;
              tr.setSelection(TextSelection.create(tr.doc, Math.min(tr.mapping.map(from), max), Math.min(tr.mapping.map(to), max)));
              dispatchOwnStep(editor.view, tr);
              editor.view.focus();
            }}
          >
            <span className="flex-1">{t.label}</span>
            {t.label === current ? <Check className="size-4" /> : null}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

const ALIGNS = [
  { value: "left", label: "Align left", Icon: AlignLeft },
  { value: "center", label: "Align center", Icon: AlignCenter },
  { value: "right", label: "Align right", Icon: AlignRight },
] as const;

function Align({ editor }: ToolbarItemProps) {
  const blocks = selectedTextBlocks(editor).filter((b) => b.content.type.name !== "codeBlock");
  const aligns = blocks.map((b) => String(b.content.attrs.textAlign ?? "left"));
  const shared = aligns.length && aligns.every((a) => a === aligns[0]) ? aligns[0] : null;
  const Current = ALIGNS.find((a) => a.value === shared)?.Icon ?? AlignLeft;
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <button type="button" className={buttonClass} aria-label="Align" onMouseDown={(e) => e.preventDefault()}>
          <Current className="size-4" />
          <ChevronDown className="size-3.5" />
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent {...overlay} onCloseAutoFocus={(e) => e.preventDefault()}>
        {ALIGNS.map(({ value, label, Icon }) => (
          <DropdownMenuItem
            key={value}
            onSelect={() => {
              const tr = editor.state.tr;
              for (const b of selectedTextBlocks(editor)) {
                if (b.content.type.name === "codeBlock") continue;
                tr.setNodeAttribute(b.containerPos + 1, "textAlign", value);
              }
              dispatchOwnStep(editor.view, tr);
              editor.view.focus();
            }}
          >
            <Icon className="size-4" />
            <span className="flex-1">{label}</span>
            {shared === value ? <Check className="size-4" /> : null}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

function Marks({ editor, runtime }: ToolbarItemProps) {
  const toggle = (mark: string) => () => {
    editor.chain().focus().toggleMark(mark).run();
  };
  return (
    <>
      <ToolbarButton label="Bold" tip={shortcut("Mod B")} pressed={editor.isActive("bold")} onClick={toggle("bold")}>
        <Bold className="size-4" />
      </ToolbarButton>
      <ToolbarButton label="Inline code" tip={shortcut("Mod E")} pressed={editor.isActive("code")} onClick={toggle("code")}>
        <Code className="size-4" />
      </ToolbarButton>
      <ToolbarButton
        label="Inline equation"
        tip={shortcut("Mod Shift E")}
        onClick={() => {
          const { state } = editor;
          const { from, to, $from, $to } = state.selection;
          if ($from.parent !== $to.parent) return;
          const node = state.schema.nodes.inlineEquation.create({ latex: state.doc.textBetween(from, to, "", " ") });
          editor.view.dispatch(state.tr.replaceSelectionWith(node, false));
          editor.view.focus();
        }}
      >
        <span className="font-serif text-[12px]">TeX</span>
      </ToolbarButton>
      <ToolbarButton label="Italic" tip={shortcut("Mod I")} pressed={editor.isActive("italic")} onClick={toggle("italic")}>
        <Italic className="size-4" />
      </ToolbarButton>
      <ToolbarButton label="Link" tip={shortcut("Mod K")} pressed={editor.isActive("link")} onClick={() => openLinkEditor(editor, runtime)}>
        <Link className="size-4" />
      </ToolbarButton>
      <ToolbarButton label="Strikethrough" tip={shortcut("Mod Shift S")} pressed={editor.isActive("strike")} onClick={toggle("strike")}>
        <Strikethrough className="size-4" />
      </ToolbarButton>
      <ToolbarButton label="Underline" tip={shortcut("Mod U")} pressed={editor.isActive("underline")} onClick={toggle("underline")}>
        <Underline className="size-4" />
      </ToolbarButton>
    </>
  );
}

/** The colour the whole selection shares for a mark ("default" when unmarked), or null when mixed. */
function sharedColor(editor: Editor, mark: "textColor" | "highlight"): string | null {
  const { from, to } = editor.state.selection;
  const type = editor.state.schema.marks[mark];
  let shared: string | null | undefined;
  editor.state.doc.nodesBetween(from, to, (node) => {
    if (!node.isText) return true;
    const c = node.marks.find((m) => m.type === type)?.attrs.color ?? "default";
    shared = shared === undefined || shared === c ? c : null;
    return false;
  });
  return shared ?? null;
}

/** Sets the text colour or highlight on the selection ("default" removes it) and remembers a real choice. */
export function applyTextColor(editor: Editor, runtime: EditorRuntime, kind: "text" | "highlight", color: ColorName): void {
  const mark = kind === "text" ? "textColor" : "highlight";
  const chain = editor.chain().focus().unsetMark(mark);
  if (color !== "default") chain.setMark(mark, { color });
  chain.run();
  if (color !== "default") runtime.recordColor({ kind, color });
}

function ColorPanel({ editor, runtime }: ToolbarItemProps) {
  const last = runtime.lastColor.get();
  const grid = (kind: "text" | "highlight") => {
    const current = sharedColor(editor, kind === "text" ? "textColor" : "highlight");
    return (
      <div className="grid grid-cols-5 gap-1 p-1" role="group" aria-label={kind === "text" ? "Text color" : "Highlight"}>
        {COLOR_NAMES.map((color) => (
          <DropdownMenuItem
            key={color}
            aria-label={`${capital(color)} ${kind}`}
            aria-checked={current === color}
            role="menuitemradio"
            data-color={color}
            className={`qv-table-swatch is-${kind === "text" ? "text" : "background"} flex h-7 w-7 items-center justify-center p-0`}
            onSelect={() => applyTextColor(editor, runtime, kind, color)}
          >
            {kind === "text" ? "A" : ""}
          </DropdownMenuItem>
        ))}
      </div>
    );
  };
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <button type="button" className={buttonClass} aria-label="Color" onMouseDown={(e) => e.preventDefault()}>
          <Palette className="size-4" />
          <ChevronDown className="size-3.5" />
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent {...overlay} className="w-52" onCloseAutoFocus={(e) => e.preventDefault()}>
        {last ? (
          <>
            <DropdownMenuLabel>Last used</DropdownMenuLabel>
            <DropdownMenuItem onSelect={() => applyTextColor(editor, runtime, last.kind, last.color)}>
              Last used: {capital(last.color)} {last.kind}
            </DropdownMenuItem>
            <DropdownMenuSeparator />
          </>
        ) : null}
        <DropdownMenuLabel>Text color</DropdownMenuLabel>
        {grid("text")}
        <DropdownMenuLabel>Highlight</DropdownMenuLabel>
        {grid("highlight")}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

interface PagesHost {
  createPage?(options: { title: string; blocks: unknown[] }): string | null | Promise<string | null>;
}

/** The title for "Turn into page": the selected text, white space collapsed, at most 60 characters and "…". */
export function pageTitleFrom(text: string): string {
  const t = text.replace(/\s+/g, " ").trim();
  return t.length > 60 ? `${t.slice(0, 60)}…` : t;
}

/** Moves the selection into a new page and leaves a mention of it in its place. */
export async function turnSelectionIntoPage(editor: Editor, runtime: EditorRuntime): Promise<boolean> {
  const pages = runtime.callbacks().pages as PagesHost | undefined;
  if (!pages?.createPage) return false;
  const { state } = editor;
  const { from, to, $from, $to } = state.selection;
  const title = pageTitleFrom(state.doc.textBetween(from, to, " ", " "));
  let blocks: unknown[];
  if ($from.parent === $to.parent) {
    const content = state.doc.slice(from, to).content;
    blocks = [{ type: "blockContainer", content: [{ type: "paragraph", content: content.toJSON() ?? [] }] }];
  } else {
    blocks = selectedTextBlocks(editor).map((b) => {
      const json = state.doc.nodeAt(b.containerPos)!.toJSON() as { attrs?: Record<string, unknown> };
      if (json.attrs) delete json.attrs.id;
      return json;
    });
  }
  const id = await pages.createPage({ title, blocks });
  if (!id || editor.isDestroyed) return false;
  const mention = editor.state.schema.nodes.pageMention.create({ pageId: id });
  const tr = editor.state.tr;
  if ($from.parent === $to.parent) tr.replaceWith(from, to, mention);
  else {
    const first = selectedTextBlocks(editor);
    for (let i = first.length - 1; i > 0; i--) {
      const pos = tr.mapping.map(first[i].containerPos);
      const node = tr.doc.nodeAt(pos);
      if (node) tr.delete(pos, pos + node.nodeSize);
    }
    const head = tr.mapping.map(first[0].containerPos) + 1;
    const content = tr.doc.nodeAt(head)!;
    tr.replaceWith(head + 1, head + content.nodeSize - 1, mention);
  }
  const at = tr.mapping.map(to);
  tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(at, tr.doc.content.size))));
  dispatchOwnStep(editor.view, tr);
  return true;
}

function TurnIntoPage({ editor, runtime }: ToolbarItemProps) {
  const pages = runtime.callbacks().pages as PagesHost | undefined;
  if (!pages?.createPage) return null;
  return (
    <ToolbarButton label="Turn into page" onClick={() => void turnSelectionIntoPage(editor, runtime)}>
      <FileOutput className="size-4" />
    </ToolbarButton>
  );
}

function More({ editor, runtime }: ToolbarItemProps) {
  const copyLink = runtime.callbacks().onCopyBlockLink;
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <button type="button" className={buttonClass} aria-label="More" onMouseDown={(e) => e.preventDefault()}>
          <MoreHorizontal className="size-4" />
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent {...overlay} onCloseAutoFocus={(e) => e.preventDefault()}>
        {copyLink ? (
          <DropdownMenuItem
            onSelect={() => {
              const id = blockAround(editor.state.selection.$from)?.container.attrs.id as string | undefined;
              if (id) copyLink(id);
            }}
          >
            Copy link to block
          </DropdownMenuItem>
        ) : null}
        <DropdownMenuItem onSelect={() => editor.chain().focus().unsetAllMarks().run()}>Clear formatting</DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

const ITEMS: FormattingToolbarItem[] = [
  { id: "turnInto", component: TurnInto },
  { id: "align", component: Align },
  { id: "marks", divider: true, component: Marks },
  { id: "color", divider: true, component: ColorPanel },
  { id: "turnIntoPage", divider: true, component: TurnIntoPage },
  { id: "more", divider: true, component: More },
];

for (const item of ITEMS) if (!formattingToolbarItems.some((i) => i.id === item.id)) formattingToolbarItems.push(item);
