// The chat, as the "Ask AI" pane beside the content or as the full chat screen.
import { Fragment, memo, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "@tanstack/react-router";
import { ArrowUp, Check, Copy, FileText, History, Inbox, Maximize2, Plus, Sparkles, Square, Trash2, X } from "lucide-react";
import { Badge } from "@/app/kit/badge";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { toast } from "@/app/kit/toaster";
import { useIndexNodes } from "@/app/shell/use-index-view";
import { useWorkspace } from "@/app/workspace-provider";
import { readOnlyText } from "@/app/workspace-access";
import { ancestorsOf, isInTrash } from "@/content/index-doc";
import { docToMarkdown } from "@/content/markdown";
import type { JsonNode } from "@/content/blocks/types";
import { serverOrigin } from "@/accounts/server";
import { aiName, ENCRYPTED_PAGE_TEXT, sourceBadge } from "@/ai/source";
import { AnswerView } from "@/ai/chat/answer";
import { MAX_ATTACHED_PAGES } from "@/ai/chat/device-chat";
import { readablePage, saveAnswerAsNote } from "@/ai/chat/page-reader";
import { SUMMARIZING_TEXT } from "@/ai/chat/session";
import { GENERAL_STARTERS, PAGE_STARTERS, SELECTION_STARTERS, type Starter } from "@/ai/chat/starters";
import { newThread, type ChatMessage, type ChatThread } from "@/ai/chat/threads";
import type { SelectionContext } from "@/ai/chat/types";
import { useChatSession } from "@/ai/chat/use-chat-session";
import { syncStateOf } from "@/ai/chat/chat-sync";
import { SyncBadge } from "@/ai/chat/sync-badge";
import type { AiPaneSelection } from "@/app/shell/ai-pane";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { CardActionsContext, ToolCards, ToolPills, type CardActions } from "@/ai/chat/tool-cards";
import { CHANGED_SINCE, pageHolds, resolveConfirmation, revertChange, undoThroughActivity } from "@/ai/chat/resolve";
import { undoActivity } from "@/ai/agents/api";
import type { ChangeRecord } from "@/ai/chat/tool-records";
import { dbDocName, pageDocName } from "@/content/names";

export interface ChatPanelProps {
  variant: "pane" | "page";
  /** The page open beside the pane, attached to a fresh thread. */
  currentPageId?: string | null;
  /** The page open beside the pane is encrypted: it stays out of the chat, and the pane says so. */
  encryptedPage?: boolean;
  selection?: AiPaneSelection | null;
  onClearSelection?: () => void;
  onClose?: () => void;
}

function selectionContext(sel: AiPaneSelection | null | undefined): SelectionContext | null {
  if (!sel || !sel.blocks.length) return null;
  let markdown = "";
  try {
    markdown = docToMarkdown({ type: "doc", content: [{ type: "blockGroup", content: sel.blocks as JsonNode[] }] });
  } catch {
    markdown = "";
  }
  const preview = markdown.split("\n").find((l) => l.trim())?.trim().slice(0, 80) ?? "";
  return { pageId: sel.pageId ?? "", pageTitle: sel.pageTitle ?? "", blockCount: sel.blocks.length, markdown, preview, requestId: sel.requestId };
}

function CopyButton({ text }: { text: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1800);
    return () => clearTimeout(t);
  }, [copied]);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
      setCopied(true);
      toast.success("Copied to clipboard");
    } catch {
      toast.error("Could not copy to clipboard");
    }
  };
  return (
    <Button variant="ghost" size="sm" onClick={() => void copy()}>
      {copied ? <Check /> : <Copy />}
      {copied ? "Copied" : "Copy"}
    </Button>
  );
}

function SaveToInbox({ message }: { message: ChatMessage }) {
  const ws = useWorkspace();
  const navigate = useNavigate();
  const reason = ws.access.readOnly && ws.access.reason ? readOnlyText(ws.access.reason) : null;
  const save = async () => {
    if (ws.access.readOnly) {
      toast.error("This workspace is read-only");
      return;
    }
    try {
      const saved = await saveAnswerAsNote(ws, message.content, message.model);
      toast.success(saved.inInbox ? "Saved to Inbox" : "Saved as note", {
        action: { label: "Open", onClick: () => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId: ws.workspaceId, pageId: saved.pageId } }) },
      });
    } catch (e) {
      toast.error(e instanceof Error ? e.message : "The note could not be saved");
    }
  };
  return (
    <Button variant="ghost" size="sm" disabled={!!reason} title={reason ?? undefined} onClick={() => void save()}>
      <Inbox />
      Save to Inbox
    </Button>
  );
}

// Messages that did not change are not drawn again while an answer streams.
const MessageView = memo(function MessageView({ message, streaming, summarizing }: { message: ChatMessage; streaming: boolean; summarizing: boolean }) {
  if (message.role === "user")
    return (
      <div className="ml-8 self-end rounded-xl bg-muted px-3 py-2 text-sm whitespace-pre-wrap" data-testid="chat-user-message">
        {message.content}
      </div>
    );
  return (
    <div className="min-w-0" data-testid="chat-answer" data-streaming={streaming ? "true" : undefined}>
      {message.toolCalls?.length ? <ToolPills calls={message.toolCalls} /> : null}
      {message.content ? <AnswerView markdown={message.content} /> : streaming ? <p className="text-sm text-muted-foreground">{summarizing ? SUMMARIZING_TEXT : "Thinking…"}</p> : null}
      {message.toolCalls?.length ? <ToolCards message={message} /> : null}
      {message.error ? (
        <div role="alert" className="mt-2 rounded-md border border-destructive/40 bg-destructive/5 px-3 py-2 text-[13px] text-destructive">
          {message.error}
        </div>
      ) : null}
      {message.olderLeftOut ? <p className="mt-1 text-xs text-muted-foreground">Older messages were left out of this answer.</p> : null}
      {!streaming && message.content ? (
        <div className="mt-1 flex gap-1">
          <CopyButton text={message.content} />
          <SaveToInbox message={message} />
        </div>
      ) : null}
    </div>
  );
});

function AddPage({ attached, onToggle }: { attached: string[]; onToggle: (id: string) => void }) {
  const { indexDoc } = useWorkspace();
  const nodes = useIndexNodes(indexDoc);
  const [query, setQuery] = useState("");
  const full = attached.length >= MAX_ATTACHED_PAGES;
  const pages = useMemo(() => {
    const q = query.trim().toLowerCase();
    return nodes
      .filter((n) => n.kind === "page" && !isInTrash(indexDoc, n.id))
      .map((n) => ({ node: n, path: ancestorsOf(indexDoc, n.id).map((a) => a.title || "Untitled").join(" / ") }))
      .filter(({ node, path }) => !q || (node.title ?? "").toLowerCase().includes(q) || path.toLowerCase().includes(q))
      .sort((a, b) => (b.node.updatedAt ?? 0) - (a.node.updatedAt ?? 0))
      .slice(0, 30);
  }, [nodes, indexDoc, query]);
  const anyPage = nodes.some((n) => n.kind === "page" && !isInTrash(indexDoc, n.id));
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button variant="ghost" size="sm" title={full ? "Up to 5 pages can be attached" : "Attach workspace pages as context"}>
          <Plus />
          Add page ({attached.length}/{MAX_ATTACHED_PAGES})
        </Button>
      </PopoverTrigger>
      <PopoverContent align="start" className="w-80 p-2">
        <input
          aria-label="Search pages to attach"
          placeholder="Search pages…"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          className="mb-2 h-8 w-full rounded-md border border-input bg-background px-2 text-sm"
        />
        <div className="max-h-72 overflow-y-auto">
          {pages.map(({ node, path }) => {
            const on = attached.includes(node.id);
            const encrypted = !!node.encrypted;
            const disabled = encrypted || (full && !on);
            return (
              <button
                key={node.id}
                type="button"
                disabled={disabled}
                title={encrypted ? ENCRYPTED_PAGE_TEXT : undefined}
                onClick={() => onToggle(node.id)}
                className="flex w-full items-center gap-2 rounded-md px-2 py-1 text-left text-sm hover:bg-hover disabled:opacity-50"
              >
                <FileText className="size-4 shrink-0 text-muted-foreground" />
                <span className="min-w-0 flex-1">
                  <span className="block truncate">{node.title || "Untitled"}</span>
                  {path ? <span className="block truncate text-xs text-muted-foreground">{path}</span> : null}
                </span>
                {on ? <Check className="size-4" /> : null}
              </button>
            );
          })}
          {pages.length === 0 ? <p className="px-2 py-1 text-sm text-muted-foreground">{anyPage ? "No matching pages." : "No pages in this workspace yet."}</p> : null}
        </div>
        {full ? <p className="mt-1 px-2 text-xs text-muted-foreground">Maximum {MAX_ATTACHED_PAGES} attached pages reached.</p> : null}
      </PopoverContent>
    </Popover>
  );
}

function HistoryList({ threads, current, synced, onOpen, onNew, onDelete }: { threads: readonly ChatThread[]; current: string; synced: boolean; onOpen: (t: ChatThread) => void; onNew: () => void; onDelete: (t: ChatThread) => void }) {
  const when = (ms: number) => new Date(ms).toLocaleString(undefined, { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
  return (
    <div aria-label="Chat history" className="w-80">
      <div className="mb-1 flex items-center justify-between px-1">
        <span className="text-sm font-semibold">Chat history</span>
        <Button variant="ghost" size="sm" onClick={onNew}>
          <Plus />
          New chat
        </Button>
      </div>
      <p className="mb-2 px-1 text-xs text-muted-foreground">
        {synced ? "Synced across your devices for this workspace. Only you can see them." : "Stored locally on this device for this workspace."}
      </p>
      {threads.length === 0 ? <p className="px-1 text-sm text-muted-foreground">No previous chats yet.</p> : null}
      {threads.map((t) => (
        <div key={t.id} className={cn("group flex items-center gap-1 rounded-md px-1 hover:bg-hover", t.id === current && "bg-active")}>
          <button type="button" onClick={() => onOpen(t)} className="min-w-0 flex-1 py-1 text-left">
            <span className="block truncate text-sm">{t.title}</span>
            <span className="block text-xs text-muted-foreground">
              {when(t.updatedAt)}
              {synced && t.tooLargeToSync ? " · On this device only" : ""}
            </span>
          </button>
          <Button variant="ghost" size="icon" aria-label={`Delete chat ${t.title}`} onClick={() => onDelete(t)}>
            <Trash2 />
          </Button>
        </div>
      ))}
    </div>
  );
}

function SummaryDivider({ text }: { text: string }) {
  return (
    <Popover>
      <PopoverTrigger asChild>
        <button type="button" className="flex items-center gap-2 text-xs text-muted-foreground hover:text-foreground">
          <span className="h-px flex-1 bg-border" />
          Earlier messages are summarized for the AI
          <span className="h-px flex-1 bg-border" />
        </button>
      </PopoverTrigger>
      <PopoverContent className="w-96 p-3" aria-label="Summary the AI gets of the earlier messages">
        <div className="mb-1 text-sm font-semibold">Summary the AI gets of the earlier messages</div>
        <p className="max-h-72 overflow-y-auto text-[13px] whitespace-pre-wrap text-muted-foreground">{text}</p>
      </PopoverContent>
    </Popover>
  );
}

function Screen({ children }: { children: ReactNode }) {
  return <div className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center">{children}</div>;
}

export function ChatPanel({ variant, currentPageId, encryptedPage = false, selection, onClearSelection, onClose }: ChatPanelProps) {
  const ws = useWorkspace();
  const navigate = useNavigate();
  const pane = variant === "pane";
  const { session, state, threads, store, ai, toolContext, sync, syncState, openThread, removeThread } = useChatSession(pane && currentPageId ? [currentPageId] : [], {
    // Opened by a hand-over of blocks: a fresh thread, not the last one.
    fresh: pane && selection?.startFresh === true,
  });
  const { thread, streaming, summarizing } = state;
  const storedThread = store.get(thread.id) ?? thread;
  const syncNow = syncStateOf(storedThread, { ...sync, blocked: syncState.blocked, failedAt: syncState.failed.get(thread.id) });
  const [input, setInput] = useState("");
  const field = useRef<HTMLTextAreaElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const selCtx = useMemo(() => selectionContext(selection), [selection]);
  // The pane opened beside an encrypted page: the page stays out of the chat (the shell never hands it over).
  const currentEncrypted = pane && encryptedPage;

  // A new block selection stops the answer and starts a thread without pages.
  const lastRequest = useRef<number | null>(null);
  useEffect(() => {
    if (!selection || selection.requestId === lastRequest.current) return;
    lastRequest.current = selection.requestId;
    session.open(newThread([]));
  }, [selection, session]);

  const last = thread.messages.at(-1);
  useEffect(() => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [thread.messages.length, last?.content.length]);

  const settings = (hash?: string) => void navigate({ to: "/w/$workspaceId/settings/$page", params: { workspaceId: ws.workspaceId, page: "ai" }, hash });
  const startNew = () => {
    onClearSelection?.();
    session.open(newThread(pane && currentPageId && readablePage(ws.indexDoc, currentPageId) ? [currentPageId] : []));
    field.current?.focus();
  };
  const history = (
    <HistoryList threads={threads} current={thread.id} synced={sync.enabled} onOpen={openThread} onNew={startNew} onDelete={(t) => removeThread(t.id)} />
  );
  const send = (text: string) => {
    if (!text.trim()) return;
    setInput("");
    void session.send(text, "typed", selCtx);
  };

  // "This changed since. Undo anyway?" answers through this promise.
  const [changedAsk, setChangedAsk] = useState<((yes: boolean) => void) | null>(null);
  const askChanged = () => new Promise<boolean>((resolve) => setChangedAsk(() => resolve));
  const readOnly = ws.access.readOnly;
  const cardActions: CardActions = {
    disabledReason: streaming ? "Wait for the answer to finish" : readOnly && ws.access.reason ? readOnlyText(ws.access.reason) : null,
    async resolve(messageId, call, card, confirmed) {
      if (session.state.get().streaming) return;
      const r = await resolveConfirmation({ tools: toolContext(), readOnly }, card, confirmed);
      if (r.notice) (r.notice.error ? toast.error : toast.success)(r.notice.text);
      const field = { delete: "confirmation", schema: "schemaConfirmation", blocks: "blocksConfirmation", canvas: "canvasConfirmation" }[card.type];
      if (r.askAgain) {
        const cleared = r.askAgain.cleared;
        session.updateToolCall(messageId, call.toolCallId, (c) => ({ ...c, [field]: { ...card.card, cleared } }));
        toast.error(cleared === 1 ? "About 1 value will be cleared." : `About ${cleared} values will be cleared.`);
        return;
      }
      if (r.status) session.updateToolCall(messageId, call.toolCallId, (c) => ({ ...c, [field]: { ...card.card, status: r.status } }));
      if (r.followUp) await session.send(r.followUp, "follow_up");
    },
    inOpenView(result) {
      if (typeof result.dbId === "string") return ws.docs.isHeld(dbDocName(ws.workspaceId, result.dbId));
      if (result.kind === "canvas_edit" && typeof result.pageId === "string") return ws.docs.isHeld(pageDocName(ws.workspaceId, result.pageId));
      // Tree changes are steps of the workspace's own undo.
      return true;
    },
    async undoActivity(messageId, call, activityId) {
      const done = await undoThroughActivity((force) => undoActivity(ws.workspaceId, activityId, force), askChanged);
      if (!done) return;
      session.updateToolCall(messageId, call.toolCallId, (c) =>
        c.change ? { ...c, change: { ...c.change, reverted: true } } : c.result ? { ...c, result: { ...c.result, reverted: true } } : c,
      );
    },
    async revert(messageId, call, undo) {
      const fromResult = !call.change && call.result?.kind === "block_edit";
      const rec: ChangeRecord | undefined = call.change ?? (fromResult
        ? {
            kind: "edit",
            pageId: String(call.result!.pageId),
            nodeKind: "page",
            summary: String(call.result!.summary ?? ""),
            beforeMarkdown: String(call.result!.beforeMarkdown ?? ""),
            afterMarkdown: String(call.result!.afterMarkdown ?? ""),
            reverted: !!call.result!.reverted,
            madeInBrowser: true,
          }
        : undefined);
      if (!rec) return;
      const tools = toolContext();
      if (rec.kind === "edit") {
        // Undo writes back the old body; only when the page still holds the AI's version does that lose nothing.
        const expected = undo ? rec.afterMarkdown : rec.beforeMarkdown;
        if (!(await pageHolds(tools, rec.pageId, expected)) && !(await askChanged())) return;
      }
      const out = await revertChange(tools, rec, undo, readOnly);
      (out.notice.error ? toast.error : toast.success)(out.notice.text);
      if (!out.ok) return;
      session.updateToolCall(messageId, call.toolCallId, (c) =>
        fromResult ? { ...c, result: { ...c.result!, reverted: undo } } : { ...c, change: { ...c.change!, reverted: undo } },
      );
    },
  };

  const header = pane ? (
    <div className="flex h-11 shrink-0 items-center gap-1 border-b border-border px-2">
      <Popover>
        <PopoverTrigger asChild>
          <button type="button" className="min-w-0 flex-1 truncate rounded-md px-1 py-1 text-left text-sm font-medium hover:bg-hover">
            {thread.messages.length || thread.stub ? thread.title : "New AI chat"}
          </button>
        </PopoverTrigger>
        <PopoverContent align="start" className="p-2">
          {history}
        </PopoverContent>
      </Popover>
      <SyncBadge state={syncNow} available={sync.available} short />
      <Button variant="ghost" size="icon" aria-label="New chat" onClick={startNew}>
        <Plus />
      </Button>
      <Button
        variant="ghost"
        size="icon"
        aria-label="Open full chat"
        onClick={() => {
          onClose?.();
          void navigate({ to: "/w/$workspaceId/chat", params: { workspaceId: ws.workspaceId } });
        }}
      >
        <Maximize2 />
      </Button>
      <Button variant="ghost" size="icon" aria-label="Close AI pane" onClick={onClose}>
        <X />
      </Button>
    </div>
  ) : (
    <div className="flex shrink-0 items-center gap-2 border-b border-border px-4 py-2">
      <Popover>
        <PopoverTrigger asChild>
          <Button variant="ghost" size="sm">
            <History />
            History ({threads.length})
          </Button>
        </PopoverTrigger>
        <PopoverContent align="start" className="p-2">
          {history}
        </PopoverContent>
      </Popover>
      <Button variant="ghost" size="sm" onClick={startNew}>
        <Plus />
        New chat
      </Button>
      <span className="min-w-0 flex-1 truncate text-sm font-medium">{thread.messages.length || thread.stub ? thread.title : "New AI chat"}</span>
      <Badge data-testid="ai-source-badge">{sourceBadge(ai.source)}</Badge>
      <SyncBadge state={syncNow} available={sync.available} short={false} />
    </div>
  );

  const titleBlock = pane ? null : (
    <div className="px-6 pt-8">
      <h1 className="text-[28px] leading-tight font-semibold tracking-tight">Ask AI</h1>
      <p className="mt-1 text-sm text-muted-foreground">Ask questions across your workspace notes and databases.</p>
    </div>
  );

  const wrap = (body: ReactNode) => (
    <div className="flex h-full min-h-0 flex-col" data-testid={pane ? "chat-pane" : "chat-page"}>
      {pane ? (
        <div className="flex h-11 shrink-0 items-center justify-between border-b border-border px-3 text-sm font-medium">
          Ask AI
          <Button variant="ghost" size="icon" aria-label="Close AI pane" onClick={onClose}>
            <X />
          </Button>
        </div>
      ) : (
        titleBlock
      )}
      {body}
    </div>
  );

  if (ai.source.mode === "off")
    return wrap(
      <Screen>
        <Sparkles className="size-8 text-muted-foreground" />
        <h2 className="text-base font-semibold">Connect an AI provider</h2>
        <p className="max-w-sm text-sm text-muted-foreground">
          AI is off by default. Connect <b>Ollama</b> or bring your own <b>OpenAI</b>, <b>Anthropic</b> or <b>OpenRouter</b> API key to search and chat with
          your notes privately.
        </p>
        <Button onClick={() => settings()}>Open AI settings</Button>
      </Screen>,
    );
  if (ai.needsSync) {
    const name = aiName(ai.serverAi?.metered);
    return wrap(
      <Screen>
        <h2 className="text-base font-semibold">{name} works on synced workspaces</h2>
        <p className="max-w-sm text-sm text-muted-foreground">
          This workspace is only on this device, so {name} can't read it. Sync this workspace to use it, or use your own API key.
        </p>
        <div className="flex gap-2">
          {serverOrigin() ? (
            <Button variant="secondary" onClick={() => void navigate({ to: "/w/$workspaceId/settings/$page", params: { workspaceId: ws.workspaceId, page: "sync" } })}>
              Sync this workspace…
            </Button>
          ) : null}
          <Button onClick={() => settings("ai-device")}>Use your own API key</Button>
        </div>
      </Screen>,
    );
  }

  const starters: Starter[] = selCtx ? SELECTION_STARTERS : thread.contextPageIds.length ? PAGE_STARTERS : GENERAL_STARTERS;

  return (
    <CardActionsContext.Provider value={cardActions}>
    <div className="flex h-full min-h-0 flex-col" data-testid={pane ? "chat-pane" : "chat-page"}>
      {header}
      {currentEncrypted ? (
        <p role="note" data-testid="ai-encrypted-note" className="shrink-0 border-b border-border px-3 py-2 text-xs text-muted-foreground">
          {ENCRYPTED_PAGE_TEXT}
        </p>
      ) : null}
      <div ref={list} className="min-h-0 flex-1 overflow-y-auto [contain:strict]">
        {thread.stub ? (
          <p className="p-6 text-center text-sm text-muted-foreground" data-testid="chat-stub">
            {syncState.loading.has(thread.id) ? "Loading chat…" : "Connect to open this chat"}
          </p>
        ) : thread.messages.length === 0 ? (
          pane ? (
            <div className="p-4">
              <h2 className="mb-3 text-base font-semibold">{selCtx ? "How can I help with this selection?" : "How can I help you today?"}</h2>
              <StarterList starters={starters} onPick={send} />
            </div>
          ) : (
            <div className="mx-auto max-w-3xl p-6">
              {titleBlock}
              <h2 className="mt-6 text-base font-semibold">Ask your notes</h2>
              <p className="mb-3 text-sm text-muted-foreground">Search pages, inspect databases, or attach specific notes below for focused answers.</p>
              <StarterList starters={GENERAL_STARTERS} onPick={send} />
            </div>
          )
        ) : (
          <div className={cn("flex flex-col gap-4 p-4", !pane && "mx-auto max-w-3xl")}>
            {thread.messages.map((m, i) => (
              <Fragment key={m.id}>
                {thread.summary && i > 0 && thread.messages[i - 1].id === thread.summary.throughMessageId ? <SummaryDivider text={thread.summary.text} /> : null}
                <MessageView message={m} streaming={streaming && i === thread.messages.length - 1} summarizing={summarizing} />
              </Fragment>
            ))}
          </div>
        )}
      </div>
      <Composer
        pane={pane}
        input={input}
        setInput={setInput}
        field={field}
        streaming={streaming}
        stub={!!thread.stub}
        onSend={send}
        onStop={() => session.stop()}
        selection={selCtx}
        onClearSelection={onClearSelection}
        attached={thread.contextPageIds}
        onToggleAttached={(id) => {
          const ids = thread.contextPageIds;
          if (ids.includes(id)) session.setContextPages(ids.filter((x) => x !== id));
          else if (ids.length < MAX_ATTACHED_PAGES && readablePage(ws.indexDoc, id)) session.setContextPages([...ids, id]);
        }}
        badge={sourceBadge(ai.source)}
        onSettings={() => settings()}
      />
      <ConfirmDialog
        open={!!changedAsk}
        onOpenChange={(open) => {
          if (!open) {
            changedAsk?.(false);
            setChangedAsk(null);
          }
        }}
        title={CHANGED_SINCE}
        confirmLabel="Undo anyway"
        busyLabel="Undoing…"
        onConfirm={() => {
          changedAsk?.(true);
          setChangedAsk(null);
        }}
      />
    </div>
    </CardActionsContext.Provider>
  );
}

function StarterList({ starters, onPick }: { starters: Starter[]; onPick: (prompt: string) => void }) {
  return (
    <div className="flex flex-col items-start gap-1.5">
      {starters.map((s) => (
        <Button key={s.label} variant="secondary" size="sm" onClick={() => onPick(s.prompt)}>
          {s.label}
        </Button>
      ))}
    </div>
  );
}

function AttachedChip({ id, onRemove }: { id: string; onRemove: () => void }) {
  const { indexDoc } = useWorkspace();
  const node = useIndexNodes(indexDoc).find((n) => n.id === id);
  const title = node?.title || "Untitled";
  return (
    <span className="inline-flex max-w-48 items-center gap-1 rounded-md bg-muted px-1.5 py-0.5 text-xs">
      <FileText className="size-3 shrink-0" />
      <span className="truncate">{title}</span>
      <button type="button" aria-label={`Remove ${title}`} onClick={onRemove} className="rounded hover:bg-hover">
        <X className="size-3" />
      </button>
    </span>
  );
}

interface ComposerProps {
  pane: boolean;
  input: string;
  setInput: (v: string) => void;
  field: React.RefObject<HTMLTextAreaElement | null>;
  streaming: boolean;
  /** A thread not loaded from the server yet: nothing can be sent. */
  stub: boolean;
  onSend: (text: string) => void;
  onStop: () => void;
  selection: SelectionContext | null;
  onClearSelection?: () => void;
  attached: string[];
  onToggleAttached: (id: string) => void;
  badge: string;
  onSettings: () => void;
}

function Composer(p: ComposerProps) {
  const grow = (el: HTMLTextAreaElement) => {
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, 160)}px`;
  };
  return (
    <div className={cn("shrink-0 border-t border-border p-2", !p.pane && "mx-auto w-full max-w-3xl")}>
      {p.selection ? (
        <div className="mb-1 flex items-center gap-1 rounded-md bg-muted px-2 py-1 text-xs">
          <Badge variant="info">AI</Badge>
          <span className="min-w-0 flex-1 truncate">{p.selection.preview}</span>
          {p.selection.blockCount > 1 ? <span>+{p.selection.blockCount - 1}</span> : null}
          <button type="button" aria-label="Remove selected blocks" onClick={p.onClearSelection}>
            <X className="size-3" />
          </button>
        </div>
      ) : null}
      <div className="mb-1 flex flex-wrap items-center gap-1">
        {p.attached.map((id) => (
          <AttachedChip key={id} id={id} onRemove={() => p.onToggleAttached(id)} />
        ))}
        <AddPage attached={p.attached} onToggle={p.onToggleAttached} />
      </div>
      <div className="flex items-end gap-2 rounded-lg border border-input bg-background p-1.5">
        <textarea
          ref={p.field}
          aria-label="Message AI"
          rows={1}
          value={p.input}
          placeholder={p.selection ? "Ask about selected blocks…" : "Ask about your notes…"}
          onChange={(e) => {
            p.setInput(e.target.value);
            grow(e.target);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              // The field's own value: a key typed just before Enter may not have re-rendered yet.
              if (!p.streaming && !p.stub) p.onSend(e.currentTarget.value);
            }
          }}
          className="max-h-40 min-h-8 flex-1 resize-none bg-transparent px-1 py-1 text-sm outline-none"
        />
        {p.streaming ? (
          <Button size="icon" variant="secondary" aria-label="Stop generating" onClick={p.onStop}>
            <Square />
          </Button>
        ) : (
          <Button size="icon" aria-label="Send message" disabled={!p.input.trim() || p.stub} onClick={() => p.onSend(p.input)}>
            <ArrowUp />
          </Button>
        )}
      </div>
      <div className="mt-1 flex items-center justify-between px-1 text-xs text-muted-foreground">
        <span>{p.pane ? "Enter to send" : "Enter to send · Shift+Enter for new line"}</span>
        <button type="button" onClick={p.onSettings} className="hover:underline" title="AI settings">
          {p.badge}
        </button>
      </div>
    </div>
  );
}
