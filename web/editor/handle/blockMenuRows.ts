// The block menu's rows for a set of blocks, each with its condition, and
// the actions they run.
import type { Editor } from "@tiptap/core";
import { COLOR_NAMES, type ColorName } from "@/content/blocks/colors";
import { blockIndex, isHostOnly, type BlockEntry } from "../blockIndex";
import { deleteRoots, duplicateRoots, moveRoots, setBlockSelection } from "../blockSelection";
import { setBlocksColor, setBlocksType } from "../blockTransform";
import { TURN_INTO_TYPES, typeLabel } from "../blockTypes";
import { canTurnIntoColumns, turnIntoColumns } from "../columns/columnCommands";
import type { HostCallbacks } from "../hostCallbacks";
import { dispatchOwnStep } from "../ownStep";
import { tableRows } from "../table/tableBlockRows";
import type { EditorRuntime } from "../runtime";
import { fetchLinkPreview } from "../views/linkPreview";
import { editorAiHost, questionForBlocks } from "../ai/aiAssist";

export type Submenu = "turn" | "color" | "move";

export interface BlockMenuRow {
  id: string;
  label: string;
  submenu?: Submenu;
  /** A section title drawn before the row. */
  section?: string;
  checked?: boolean;
  hint?: string;
  shortcut?: string;
  destructive?: boolean;
  separated?: boolean;
  /** Keeps the menu open after running (the touch moves). */
  stays?: boolean;
  run?: () => void;
}

const isApple = () => typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);
export const modKey = (key: string) => (isApple() ? `⌘${key}` : `Ctrl+${key}`);
const modShiftKey = (key: string) => (isApple() ? `⌘⇧${key}` : `Ctrl+Shift+${key}`);
const coarse = () => typeof matchMedia !== "undefined" && matchMedia("(pointer: coarse)").matches;

/** The entries of the menu's blocks, in document order, roots only. */
export function menuRoots(editor: Editor, ids: readonly string[]): BlockEntry[] {
  const wanted = new Set(ids);
  const entries = blockIndex(editor.state.doc).entries.filter((e) => e.id !== null && wanted.has(e.id));
  const roots: BlockEntry[] = [];
  for (const e of entries) if (!roots.some((r) => r.pos <= e.pos && e.end <= r.end)) roots.push(e);
  return roots;
}

const stored = (src: unknown) => (typeof src === "string" && /^blob:[0-9a-f]{64}$/.test(src) ? src.slice(5) : null);

export function blockMenuRows(editor: Editor, host: HostCallbacks, roots: BlockEntry[], notify: (m: string) => void, runtime: EditorRuntime | null = null): BlockMenuRow[] {
  const view = editor.view;
  const editable = editor.isEditable;
  const single = roots.length === 1 ? roots[0] : null;
  const content = single?.node.firstChild ?? null;
  const rows: BlockMenuRow[] = [];
  const isTable = content?.type.name === "table";
  if (editable && isTable && single?.id) {
    const tablePos = single.pos + 1;
    const own = tableRows(view, host, single.id, notify).map((r, i) => ({
      ...r,
      section: i === 0 ? "Table" : undefined,
      hint: r.id === "tableToDatabase" ? "Undo restores the table; the database stays" : undefined,
    }));
    rows.push(...own);
    for (const [attr, label] of [["headerRow", "Header row"], ["headerColumn", "Header column"]] as const) {
      rows.push({
        id: attr,
        label,
        checked: content!.attrs[attr] === true,
        run: () => dispatchOwnStep(view, view.state.tr.setNodeAttribute(tablePos, attr, content!.attrs[attr] !== true)),
      });
    }
  }
  if (editable && !isTable) rows.push({ id: "turn", label: "Turn into", submenu: "turn" });
  if (editable) rows.push({ id: "color", label: "Color", submenu: "color", separated: isTable });
  if (editable) {
    rows.push({
      id: "duplicate",
      label: "Duplicate",
      shortcut: modKey("D"),
      run: () => {
        const tr = view.state.tr;
        const copies = duplicateRoots(tr, roots);
        dispatchOwnStep(view, setBlockSelection(tr, copies));
      },
    });
  }
  if (editable && coarse()) {
    for (const [id, label, dir] of [["up", "Move up", -1], ["down", "Move down", 1]] as const) {
      rows.push({
        id,
        label,
        stays: true,
        run: () => {
          const fresh = menuRoots(editor, roots.map((r) => r.id!));
          const tr = view.state.tr;
          if (moveRoots(tr, fresh, dir)) dispatchOwnStep(view, tr);
        },
      });
    }
  }
  if (single && content?.type.name === "bookmark") {
    const url = String(content.attrs.url ?? "");
    if (url) {
      rows.push({
        id: "copyUrl",
        label: "Copy link",
        run: () => void Promise.resolve().then(() => navigator.clipboard.writeText(url)).catch(() => undefined),
      });
    }
    if (editable && url && host.linkPreview && runtime && single.id) {
      const id = single.id;
      rows.push({ id: "refresh", label: "Refresh preview", run: () => void fetchLinkPreview(runtime, view, id, url) });
    }
    if (editable && url) {
      rows.push({
        id: "toLink",
        label: "Turn into link",
        run: () => {
          const schema = view.state.schema;
          const title = String(content.attrs.title ?? "") || url;
          const paragraph = schema.nodes.paragraph.create(null, schema.text(title, [schema.marks.link.create({ href: url })]));
          dispatchOwnStep(view, view.state.tr.replaceWith(single.pos + 1, single.pos + 1 + content.nodeSize, paragraph));
        },
      });
    }
  }
  const hash = single && (content?.type.name === "image" || content?.type.name === "attachment") ? stored(content.attrs.src) : null;
  if (hash) {
    rows.push({
      id: "fileId",
      label: "Copy file ID",
      run: () => {
        void Promise.resolve()
          .then(() => navigator.clipboard.writeText(hash))
          .then(
            () => notify("Copied"),
            () => notify("Couldn't copy the file ID"),
          );
      },
    });
  }
  if (host.onCopyBlockLink && roots[0]?.id) {
    const id = roots[0].id;
    rows.push({ id: "blockLink", label: "Copy link to block", run: () => host.onCopyBlockLink!(id) });
  }
  const pages = host.pages as { search?: unknown } | undefined;
  if (editable && host.moveBlocksToPage && pages?.search) rows.push({ id: "move", label: "Move to…", submenu: "move" });
  const ai = editorAiHost(runtime);
  if (ai?.askBlocks && (ai.chatAvailable?.() ?? true)) {
    const ask = ai.askBlocks.bind(ai);
    rows.push({
      id: "askAi",
      label: "Ask AI",
      shortcut: modShiftKey("J"),
      separated: true,
      run: () => {
        const question = questionForBlocks(menuRoots(editor, roots.map((r) => r.id!)));
        if (question) ask(question);
      },
    });
  }
  const databaseRow = editable && single?.id && content?.type.name === "database" ? deleteDatabaseRow(editor, host, single.id, String(content.attrs.databaseId ?? ""), notify) : null;
  if (databaseRow) rows.push(databaseRow);
  if (editable) {
    rows.push({
      id: "delete",
      label: "Delete",
      shortcut: "⌫",
      destructive: true,
      separated: !databaseRow,
      run: () => dispatchOwnStep(view, deleteRoots(view.state.tr, roots)),
    });
  }
  return rows;
}

export const DELETE_DATABASE_FAILED = "Couldn't delete the database";

/** "Delete database": trash the database this page holds, then remove its block. */
function deleteDatabaseRow(editor: Editor, host: HostCallbacks, blockId: string, databaseId: string, notify: (m: string) => void): BlockMenuRow | null {
  const databases = host.databases;
  if (!databaseId || !databases?.trash || !databases.livesHere?.(databaseId)) return null;
  const trash = databases.trash.bind(databases);
  return {
    id: "deleteDatabase",
    label: "Delete database",
    destructive: true,
    separated: true,
    run: () => {
      void Promise.resolve()
        .then(() => trash(databaseId))
        .then(
          () => {
            if (editor.isDestroyed) return;
            const roots = menuRoots(editor, [blockId]);
            if (roots.length) dispatchOwnStep(editor.view, deleteRoots(editor.view.state.tr, roots));
          },
          () => notify(DELETE_DATABASE_FAILED),
        );
    },
  };
}

export interface TurnRow {
  id: string;
  label: string;
  checked?: boolean;
  disabled?: boolean;
  run(): void;
}

export function turnIntoRows(editor: Editor, roots: BlockEntry[]): TurnRow[] {
  const view = editor.view;
  const labels = roots.map((r) => (r.node.firstChild ? typeLabel(r.node.firstChild) : null));
  const shared = labels.every((l) => l !== null && l === labels[0]) ? labels[0] : null;
  const rows: TurnRow[] = TURN_INTO_TYPES.map((t) => ({
    id: t.label,
    label: t.label,
    checked: t.label === shared,
    run: () => {
      const tr = setBlocksType(view.state.tr, roots.map((r) => r.pos), t.target);
      dispatchOwnStep(view, tr);
    },
  }));
  if (!(roots.length === 1 && isHostOnly(roots[0].node))) {
    for (let n = 2; n <= 5; n++) {
      rows.push({
        id: `columns${n}`,
        label: `${n} columns`,
        disabled: !canTurnIntoColumns(roots, n),
        run: () => {
          const tr = setBlockSelection(view.state.tr, null);
          if (turnIntoColumns(tr, roots, n)) dispatchOwnStep(view, tr.scrollIntoView());
        },
      });
    }
  }
  return rows;
}

export const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/** The colour the first block has for the grid ("default" when none; a callout's blue counts as default). */
export function currentBlockColor(root: BlockEntry | undefined, target: "text" | "background"): ColorName {
  if (!root) return "default";
  const content = root.node.firstChild;
  if (target === "background" && content?.type.name === "callout") {
    const c = String(content.attrs.color ?? "default");
    return (c === "blue" ? "default" : c) as ColorName;
  }
  const value = root.node.attrs[target === "text" ? "textColor" : "backgroundColor"];
  return (typeof value === "string" && (COLOR_NAMES as readonly string[]).includes(value) ? value : "default") as ColorName;
}

export function applyBlockColor(editor: Editor, roots: BlockEntry[], target: "text" | "background", color: ColorName): void {
  const tr = setBlocksColor(editor.view.state.tr, roots.map((r) => r.pos), target, color);
  dispatchOwnStep(editor.view, tr);
}
