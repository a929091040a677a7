// Under an answer: the pills of its tool calls, then the cards of what changed
// and of what waits for the user's confirmation.
import { createContext, useContext, useState, type ReactNode } from "react";
import { useNavigate } from "@tanstack/react-router";
import {
  AlertCircle,
  ArrowRightLeft,
  Check,
  ChevronDown,
  Database,
  FilePlus,
  FileText,
  FolderPlus,
  Loader2,
  PenLine,
  Shapes,
  Trash2,
  Wrench,
} from "lucide-react";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { useWorkspace } from "@/app/workspace-provider";
import { diffText, lineDiff } from "@/ai/chat/line-diff";
import { pillLabel, type ChangeRecord, type DeleteConfirmation, type SchemaConfirmation, type BlocksConfirmation, type CanvasConfirmation } from "@/ai/chat/tool-records";
import type { Card } from "@/ai/chat/resolve";
import type { ChatMessage, ToolCallRecord } from "@/ai/chat/threads";

/** What the cards may do; given by the chat panel. */
export interface CardActions {
  /** Why the buttons are off (an answer streaming, read-only), or null. */
  disabledReason: string | null;
  resolve(messageId: string, call: ToolCallRecord, card: Card, confirmed: boolean): Promise<void>;
  /** Undo (`undo` true) or reapply a change record or a block edit. */
  revert(messageId: string, call: ToolCallRecord, undo: boolean): Promise<void>;
  /** Whether a view holding the changed document is open, so its Undo holds the change. */
  inOpenView(result: Record<string, unknown>): boolean;
  /** Undoes a change the server's assistant made, through the workspace's activity log; throws with the reason on failure. */
  undoActivity(messageId: string, call: ToolCallRecord, activityId: string): Promise<void>;
}

export const CardActionsContext = createContext<CardActions | null>(null);

const useActions = () => useContext(CardActionsContext);

function ToolPill({ call }: { call: ToolCallRecord }) {
  const label = pillLabel(call);
  const fields =
    call.input && typeof call.input === "object"
      ? Object.fromEntries(Object.entries(call.input as Record<string, unknown>).filter(([, v]) => v !== undefined && v !== null && v !== ""))
      : null;
  const hasDetail = !!call.summary || (fields && Object.keys(fields).length > 0);
  const icon =
    call.status === "running" ? (
      <Loader2 className="size-3 animate-spin" />
    ) : call.status === "error" ? (
      <AlertCircle className="size-3 text-destructive" />
    ) : (
      <Wrench className="size-3" />
    );
  const pill = (
    <span
      className={cn(
        "inline-flex max-w-full items-center gap-1 rounded-full border border-border px-2 py-0.5 text-xs text-muted-foreground",
        call.status === "error" && "border-destructive/40 text-destructive",
      )}
      data-testid="tool-pill"
      data-status={call.status}
    >
      {icon}
      <span className="truncate">{label}</span>
      {hasDetail ? <ChevronDown className="size-3" /> : null}
    </span>
  );
  if (!hasDetail) return pill;
  return (
    <Popover>
      <PopoverTrigger asChild>
        <button type="button" className="max-w-full text-left">
          {pill}
        </button>
      </PopoverTrigger>
      <PopoverContent align="start" className="max-h-80 w-96 overflow-auto p-2 text-xs">
        {call.summary ? <p className={cn("mb-1", call.status === "error" && "text-destructive")}>{call.summary}</p> : null}
        {fields && Object.keys(fields).length ? <pre className="whitespace-pre-wrap break-words">{JSON.stringify(fields, null, 2)}</pre> : null}
      </PopoverContent>
    </Popover>
  );
}

export function ToolPills({ calls }: { calls: readonly ToolCallRecord[] }) {
  return (
    <div className="mb-1 flex flex-wrap gap-1">
      {calls.map((c) => (
        <ToolPill key={c.toolCallId} call={c} />
      ))}
    </div>
  );
}

function CardFrame({ icon, children, testId }: { icon: ReactNode; children: ReactNode; testId: string }) {
  return (
    <div className="mt-2 flex gap-2 rounded-lg border border-border bg-card px-3 py-2 text-sm" data-testid={testId}>
      <span className="mt-0.5 shrink-0 text-muted-foreground">{icon}</span>
      <div className="min-w-0 flex-1">{children}</div>
    </div>
  );
}

function Diff({ before, after }: { before: string; after: string }) {
  return (
    <pre className="mt-1 max-h-72 overflow-auto rounded bg-muted p-2 text-xs" data-testid="change-diff">
      {lineDiff(before, after).map((l, i) => (
        <div key={i} className={cn(l.kind === "removed" && "text-destructive line-through", l.kind === "added" && "text-emerald-700 dark:text-emerald-400")}>
          {diffText(l)}
        </div>
      ))}
    </pre>
  );
}

function useOpen() {
  const navigate = useNavigate();
  const { workspaceId } = useWorkspace();
  return {
    page: (pageId: string, hash?: string) => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId }, ...(hash ? { hash } : {}) }),
    database: (id: string) => void navigate({ to: "/w/$workspaceId/d/$dbId/", params: { workspaceId, dbId: id } }),
  };
}

function DoneWithoutAsking({ value }: { value: unknown }) {
  const v = value as { reason?: string; quote?: string } | undefined;
  if (!v?.reason) return null;
  return (
    <p className="mt-1 text-xs text-muted-foreground">
      {v.reason === "quote" ? `Done without asking, as you said: "${v.quote ?? ""}"` : "Done without asking because Let AI change and delete without asking is on"}
    </p>
  );
}

const MADE_HERE = "Made in this browser: use Undo in the editor";

/** Undo and reapply of a change made here, with the "changed since" question handled by the panel. */
function UndoButton({ messageId, call, reverted }: { messageId: string; call: ToolCallRecord; reverted: boolean }) {
  const actions = useActions();
  const [busy, setBusy] = useState(false);
  if (!actions) return null;
  return (
    <Button
      size="sm"
      variant="secondary"
      disabled={busy || !!actions.disabledReason}
      title={actions.disabledReason ?? undefined}
      onClick={() => {
        setBusy(true);
        void actions.revert(messageId, call, !reverted).finally(() => setBusy(false));
      }}
    >
      {reverted ? "Reapply" : "Undo"}
    </Button>
  );
}

const CHANGE_ICONS: Record<ChangeRecord["kind"], ReactNode> = {
  edit: <PenLine className="size-4" />,
  create: <FilePlus className="size-4" />,
  move: <ArrowRightLeft className="size-4" />,
  create_folder: <FolderPlus className="size-4" />,
  rename: <PenLine className="size-4" />,
};

function ChangeCard({ messageId, call, rec }: { messageId: string; call: ToolCallRecord; rec: ChangeRecord }) {
  const open = useOpen();
  const [diff, setDiff] = useState(false);
  const titleChanged = rec.kind === "edit" && rec.beforeTitle !== undefined && rec.afterTitle !== undefined && rec.beforeTitle !== rec.afterTitle;
  const bodyChanged = rec.kind === "edit" && rec.beforeMarkdown !== undefined && rec.afterMarkdown !== undefined && rec.beforeMarkdown !== rec.afterMarkdown;
  const undoable =
    !rec.activityId &&
    rec.madeInBrowser &&
    (rec.kind === "edit" || (rec.kind === "move" && rec.beforeParentId !== undefined) || (rec.kind === "rename" && rec.beforeTitle !== undefined));
  return (
    <CardFrame icon={CHANGE_ICONS[rec.kind]} testId="change-card">
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-medium">{rec.summary}</span>
        {rec.reverted ? <span className="rounded bg-muted px-1.5 text-xs">Undone</span> : null}
      </div>
      {rec.kind === "move" ? (
        <p className="text-xs text-muted-foreground">
          {(rec.beforePath ?? []).join(" / ") || "Workspace"} → {(rec.afterPath ?? []).join(" / ") || "Workspace"}
        </p>
      ) : null}
      {rec.kind === "create_folder" && rec.afterPath?.length ? <p className="text-xs text-muted-foreground">{rec.afterPath.join(" / ")}</p> : null}
      <div className="mt-1 flex flex-wrap gap-1">
        {titleChanged || bodyChanged ? (
          <Button size="sm" variant="ghost" onClick={() => setDiff(!diff)}>
            {diff ? "Hide changes" : "Show changes"}
          </Button>
        ) : null}
        {undoable ? <UndoButton messageId={messageId} call={call} reverted={!!rec.reverted} /> : null}
        {rec.nodeKind !== "folder" ? (
          <Button size="sm" variant="ghost" onClick={() => open.page(rec.pageId)}>
            {rec.kind === "create" ? "Open page" : rec.afterTitle || "Open"}
          </Button>
        ) : null}
      </div>
      {diff ? (
        <Diff
          before={[titleChanged ? rec.beforeTitle : null, rec.beforeMarkdown ?? ""].filter((x) => x !== null).join("\n")}
          after={[titleChanged ? rec.afterTitle : null, rec.afterMarkdown ?? ""].filter((x) => x !== null).join("\n")}
        />
      ) : null}
      {rec.activityId ? (
        <ActivityUndo messageId={messageId} call={call} activityId={rec.activityId} undone={!!rec.reverted} />
      ) : !undoable && rec.madeInBrowser ? (
        <p className="mt-1 text-xs text-muted-foreground">{MADE_HERE}</p>
      ) : null}
    </CardFrame>
  );
}

function cellText(v: unknown): string {
  if (v === undefined || v === null || v === "") return "empty";
  if (Array.isArray(v)) return v.length ? v.map((x) => (typeof x === "string" ? x : JSON.stringify(x))).join(", ") : "empty";
  if (v === true) return "checked";
  if (v === false) return "unchecked";
  if (typeof v === "object") return JSON.stringify(v);
  return String(v);
}

/** A change the server's assistant made: "Undo" through the activity log, "Undone" after; a failure shows below it. */
function ActivityUndo({ messageId, call, activityId, undone }: { messageId: string; call: ToolCallRecord; activityId: string; undone: boolean }) {
  const actions = useActions();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  if (!actions) return null;
  return (
    <div className="mt-1">
      <Button
        size="sm"
        variant="secondary"
        disabled={busy || undone || !!actions.disabledReason}
        title={actions.disabledReason ?? undefined}
        onClick={() => {
          setBusy(true);
          setError("");
          actions
            .undoActivity(messageId, call, activityId)
            .catch((e: unknown) => setError(e instanceof Error && e.message ? e.message : "Could not undo"))
            .finally(() => setBusy(false));
        }}
      >
        {undone ? "Undone" : "Undo"}
      </Button>
      {error ? (
        <p role="alert" className="mt-1 text-xs text-destructive">
          {error}
        </p>
      ) : null}
    </div>
  );
}

/** The undo line of a result: the activity log's Undo for the server's changes, else the editor's Undo note. */
function UndoLine({ messageId, call, result }: { messageId: string; call: ToolCallRecord; result: Record<string, unknown> }) {
  const activityId = typeof result.activityId === "string" && result.activityId ? result.activityId : null;
  if (activityId) return <ActivityUndo messageId={messageId} call={call} activityId={activityId} undone={!!result.reverted} />;
  return <MadeHere result={result} />;
}

/** "Made in this browser: use Undo in the editor", only where an open view's Undo holds the change. */
function MadeHere({ result }: { result: Record<string, unknown> }) {
  const actions = useActions();
  if (!actions?.inOpenView(result)) return null;
  return <p className="mt-1 text-xs text-muted-foreground">{MADE_HERE}</p>;
}

function RowCard({ messageId, call, result }: { messageId: string; call: ToolCallRecord; result: Record<string, unknown> }) {
  const open = useOpen();
  const edit = result.kind === "row_edit";
  const before = (result.before ?? {}) as Record<string, unknown>;
  const after = (result.after ?? {}) as Record<string, unknown>;
  const created = new Set(((result.createdOptions as { property: string; option: { name: string } }[]) ?? []).map((c) => `${c.property}\u0000${c.option.name}`));
  const isNew = (prop: string, v: unknown) => (Array.isArray(v) ? v : [v]).some((x) => typeof x === "string" && created.has(`${prop}\u0000${x}`));
  const lines = Object.keys(after)
    .filter((k) => !edit || JSON.stringify(before[k]) !== JSON.stringify(after[k]))
    .map((k) => `${k}: ${edit ? `${cellText(before[k])} → ${cellText(after[k])}` : cellText(after[k])}${isNew(k, after[k]) ? " (new option)" : ""}`);
  return (
    <CardFrame icon={<Database className="size-4" />} testId="row-card">
      <button type="button" className="font-medium hover:underline" onClick={() => open.page(String(result.rowId))}>
        {edit ? "Edited row" : "Added row"}
      </button>
      {edit && result.beforeTitle !== result.title ? (
        <p className="text-xs">
          Title: {String(result.beforeTitle ?? "")} → {String(result.title ?? "")}
        </p>
      ) : null}
      {lines.map((l) => (
        <p key={l} className="text-xs text-muted-foreground">
          {l}
        </p>
      ))}
      <UndoLine messageId={messageId} call={call} result={result} />
    </CardFrame>
  );
}

function BlockEditCard({ messageId, call, result }: { messageId: string; call: ToolCallRecord; result: Record<string, unknown> }) {
  const open = useOpen();
  const [diff, setDiff] = useState(false);
  const title = String(result.title ?? "Untitled");
  return (
    <CardFrame icon={<FileText className="size-4" />} testId="block-edit-card">
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-medium">{String(result.summary || `Edited "${title}"`)}</span>
        {result.reverted ? <span className="rounded bg-muted px-1.5 text-xs">Undone</span> : null}
      </div>
      <div className="mt-1 flex flex-wrap gap-1">
        <Button size="sm" variant="ghost" onClick={() => open.page(String(result.pageId))}>
          {title}
        </Button>
        <Button size="sm" variant="ghost" onClick={() => setDiff(!diff)}>
          {diff ? "Hide changes" : "Show changes"}
        </Button>
        {typeof result.beforeMarkdown === "string" && !result.activityId ? <UndoButton messageId={messageId} call={call} reverted={!!result.reverted} /> : null}
      </div>
      {diff ? <Diff before={String(result.beforeMarkdown ?? "")} after={String(result.afterMarkdown ?? "")} /> : null}
      <DoneWithoutAsking value={result.doneWithoutAsking} />
      {result.activityId ? <UndoLine messageId={messageId} call={call} result={result} /> : null}
    </CardFrame>
  );
}

function CanvasEditCard({ messageId, call, result }: { messageId: string; call: ToolCallRecord; result: Record<string, unknown> }) {
  const open = useOpen();
  const title = String(result.title ?? "Untitled");
  const anchor = typeof result.anchorId === "string" ? result.anchorId : "";
  return (
    <CardFrame icon={<Shapes className="size-4" />} testId="canvas-edit-card">
      <span className="font-medium">{String(result.summary || `Changed ${title}`)}</span>
      <div className="mt-1">
        <Button size="sm" variant="ghost" onClick={() => open.page(String(result.pageId), `canvas:${anchor}`)}>
          Open {title}
        </Button>
      </div>
      <DoneWithoutAsking value={result.doneWithoutAsking} />
      <UndoLine messageId={messageId} call={call} result={result} />
    </CardFrame>
  );
}

function ResultLine({ messageId, call, result }: { messageId: string; call: ToolCallRecord; result: Record<string, unknown> }) {
  const open = useOpen();
  const dbId = typeof result.dbId === "string" ? result.dbId : null;
  const trashed = result.kind === "node_trashed" || result.kind === "row_trashed";
  return (
    <CardFrame icon={trashed ? <Trash2 className="size-4" /> : <Check className="size-4" />} testId="result-line">
      <span>{String(result.summary || "Done")}</span>
      {dbId && (result.kind !== "node_trashed") ? (
        <Button size="sm" variant="ghost" className="ml-1" onClick={() => open.database(dbId)}>
          {result.kind === "row_trashed" ? "Open database" : String(result.dbTitle || "Open database")}
        </Button>
      ) : null}
      <DoneWithoutAsking value={result.doneWithoutAsking} />
      <UndoLine messageId={messageId} call={call} result={result} />
    </CardFrame>
  );
}

const STATUS_TEXT = { pending: "Confirmation required", confirmed: "Applied", cancelled: "Cancelled" } as const;

function StatusTag({ status, confirmedText = "Applied" }: { status: keyof typeof STATUS_TEXT; confirmedText?: string }) {
  return (
    <span className={cn("rounded px-1.5 text-xs", status === "pending" ? "bg-amber-100 text-amber-900 dark:bg-amber-900/30 dark:text-amber-200" : "bg-muted")} data-testid="card-status">
      {status === "confirmed" ? confirmedText : STATUS_TEXT[status]}
    </span>
  );
}

function useResolver(messageId: string, call: ToolCallRecord, card: Card) {
  const actions = useActions();
  const [busy, setBusy] = useState(false);
  const disabled = !actions || !!actions.disabledReason || busy;
  const run = async (confirmed: boolean) => {
    if (!actions || actions.disabledReason) return;
    setBusy(true);
    try {
      await actions.resolve(messageId, call, card, confirmed);
    } finally {
      setBusy(false);
    }
  };
  return { disabled, reason: actions?.disabledReason ?? undefined, run };
}

/** A pending card's two answers: the action it asks for, and Cancel. */
function PendingActions(p: { disabled: boolean; reason?: string; confirm: string; onConfirm(): void; onCancel(): void }) {
  return (
    <div className="mt-1 flex gap-1">
      <Button size="sm" variant="destructive" disabled={p.disabled} title={p.reason} onClick={p.onConfirm}>
        {p.confirm}
      </Button>
      <Button size="sm" variant="secondary" disabled={p.disabled} title={p.reason} onClick={p.onCancel}>
        Cancel
      </Button>
    </div>
  );
}

export function nestedSentence(count: number, preview: readonly string[]): string {
  if (count <= 0) return "";
  const names = preview.length ? ` (${preview.join(", ")}${count > preview.length ? ", …" : ""})` : "";
  return `Includes ${count} nested ${count === 1 ? "item" : "items"}${names}.`;
}

function DeleteCard({ messageId, call, c }: { messageId: string; call: ToolCallRecord; c: DeleteConfirmation }) {
  const { disabled, reason, run } = useResolver(messageId, call, { type: "delete", card: c });
  const [dialog, setDialog] = useState(false);
  const nested = nestedSentence(c.descendantCount, c.descendantPreview);
  return (
    <CardFrame icon={<Trash2 className="size-4" />} testId="delete-card">
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-medium">
          Delete {c.nodeKind} "{c.title}"
        </span>
        <StatusTag status={c.status} confirmedText="Moved to Trash" />
      </div>
      {c.path.length ? <p className="text-xs text-muted-foreground">{c.path.join(" / ")}</p> : null}
      {nested ? <p className="text-xs">{nested}</p> : null}
      {c.reason ? <p className="text-xs text-muted-foreground">{c.reason}</p> : null}
      {c.status === "pending" ? (
        <PendingActions disabled={disabled} reason={reason} confirm={`Delete ${c.nodeKind}…`} onConfirm={() => setDialog(true)} onCancel={() => void run(false)} />
      ) : null}
      <ConfirmDialog
        open={dialog}
        onOpenChange={setDialog}
        title={`Delete ${c.nodeKind} "${c.title}"?`}
        description={`"${c.title}" will be moved to Trash.${nested ? ` ${nested}` : ""} You can restore it from Trash later. Once confirmed, AI will continue.`}
        confirmLabel="Move to Trash"
        busyLabel="Deleting…"
        onConfirm={() => run(true)}
      />
    </CardFrame>
  );
}

export function clearedSentence(n: number): string {
  return n === 1 ? "About 1 value will be cleared." : `About ${n} values will be cleared.`;
}

function SchemaCard({ messageId, call, c }: { messageId: string; call: ToolCallRecord; c: SchemaConfirmation }) {
  const { disabled, reason, run } = useResolver(messageId, call, { type: "schema", card: c });
  const [dialog, setDialog] = useState(false);
  const label = c.edit.op === "deleteProperty" ? "Delete property" : "Apply change";
  return (
    <CardFrame icon={<Database className="size-4" />} testId="schema-card">
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-medium">{c.title}</span>
        <StatusTag status={c.status} />
      </div>
      <p className="text-xs text-muted-foreground">{c.dbTitle}</p>
      {c.cleared > 0 ? <p className="text-xs">{clearedSentence(c.cleared)}</p> : null}
      {c.status === "pending" ? (
        <PendingActions disabled={disabled} reason={reason} confirm={`${label}…`} onConfirm={() => setDialog(true)} onCancel={() => void run(false)} />
      ) : null}
      <ConfirmDialog
        open={dialog}
        onOpenChange={setDialog}
        title={`${c.title}?`}
        description={`${c.cleared > 0 ? clearedSentence(c.cleared) + " " : ""}This can only be undone by hand. Once confirmed, AI will continue.`}
        confirmLabel={label}
        busyLabel="Applying…"
        onConfirm={() => run(true)}
      />
    </CardFrame>
  );
}

function ChangeConfirmCard({ messageId, call, card }: { messageId: string; call: ToolCallRecord; card: { type: "blocks"; card: BlocksConfirmation } | { type: "canvas"; card: CanvasConfirmation } }) {
  const { disabled, reason, run } = useResolver(messageId, call, card);
  const c = card.card;
  return (
    <CardFrame icon={card.type === "blocks" ? <FileText className="size-4" /> : <Shapes className="size-4" />} testId={`${card.type}-card`}>
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-medium">{c.title}</span>
        <StatusTag status={c.status} />
      </div>
      {c.reason ? <p className="text-xs text-muted-foreground">{c.reason}</p> : null}
      {card.type === "canvas"
        ? card.card.items.map((it) => (
            <p key={it.id} className="text-xs">
              {it.type}: {it.text || it.id}
              {it.madeBy === "person" ? " (made by a person)" : ""}
            </p>
          ))
        : null}
      {c.status === "pending" ? (
        <PendingActions disabled={disabled} reason={reason} confirm="Apply change" onConfirm={() => void run(true)} onCancel={() => void run(false)} />
      ) : null}
    </CardFrame>
  );
}

/** The cards of one assistant message, in their fixed order. */
export function ToolCards({ message }: { message: ChatMessage }) {
  const calls = message.toolCalls ?? [];
  if (!calls.some((c) => c.change || c.result || c.confirmation || c.schemaConfirmation || c.blocksConfirmation || c.canvasConfirmation)) return null;
  const id = message.id;
  const rowKinds = new Set(["row_create", "row_edit"]);
  const results = calls.filter((c) => c.result);
  return (
    <div data-testid="tool-cards">
      {calls.filter((c) => c.change).map((c) => <ChangeCard key={c.toolCallId} messageId={id} call={c} rec={c.change!} />)}
      {results.filter((c) => rowKinds.has(String(c.result!.kind))).map((c) => <RowCard key={c.toolCallId} messageId={id} call={c} result={c.result!} />)}
      {results.filter((c) => c.result!.kind === "canvas_edit").map((c) => <CanvasEditCard key={c.toolCallId} messageId={id} call={c} result={c.result!} />)}
      {results.filter((c) => c.result!.kind === "block_edit").map((c) => <BlockEditCard key={c.toolCallId} messageId={id} call={c} result={c.result!} />)}
      {results
        .filter((c) => !rowKinds.has(String(c.result!.kind)) && c.result!.kind !== "canvas_edit" && c.result!.kind !== "block_edit")
        .map((c) => <ResultLine key={c.toolCallId} messageId={id} call={c} result={c.result!} />)}
      {calls.filter((c) => c.schemaConfirmation).map((c) => <SchemaCard key={c.toolCallId} messageId={id} call={c} c={c.schemaConfirmation!} />)}
      {calls.filter((c) => c.blocksConfirmation).map((c) => <ChangeConfirmCard key={c.toolCallId} messageId={id} call={c} card={{ type: "blocks", card: c.blocksConfirmation! }} />)}
      {calls.filter((c) => c.canvasConfirmation).map((c) => <ChangeConfirmCard key={c.toolCallId} messageId={id} call={c} card={{ type: "canvas", card: c.canvasConfirmation! }} />)}
      {calls.filter((c) => c.confirmation).map((c) => <DeleteCard key={c.toolCallId} messageId={id} call={c} c={c.confirmation!} />)}
    </div>
  );
}
