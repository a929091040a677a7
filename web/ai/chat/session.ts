// One chat panel's conversation: sending a message, reading the answer
// stream into the thread, and stopping it.
import { createObservable, type Observable } from "@/app/kit/observable";
import { newId } from "@/content/ids";
import { aiErrorMessage, AiRequestError, isAbortError } from "@/ai/errors";
import { prepareHistory } from "@/ai/chat/history";
import type { ChatEvent, ChatRequest, ChatWireMessage, SelectionContext } from "@/ai/chat/types";
import { newThread, threadTitle, type ChatMessage, type ChatThread, type ThreadStore, type ToolCallRecord } from "@/ai/chat/threads";
import { readToolAnswer } from "@/ai/chat/tool-records";

/** Text pieces are drawn together at most this often, so a fast stream does not redraw the answer per piece. */
export const DRAW_INTERVAL_MS = 100;

export const STEP_LIMIT_TEXT = "Stopped after reaching the tool step limit. Send a follow-up message to continue.";
export const SUMMARIZING_TEXT = "Summarizing earlier messages…";

export interface SessionDeps {
  store: ThreadStore;
  /** Whether a message may be sent now (a source, and no needs-sync). */
  canSend(): boolean;
  /** The model name to show on a new answer. */
  modelName(): string | undefined;
  allowWithoutAsking(): boolean;
  timeZone?: string;
  /** Sends to the server (time zone given) or not. */
  sendsTimeZone(): boolean;
  streamChat(req: ChatRequest, signal: AbortSignal): AsyncIterable<ChatEvent>;
  summarize(input: { previousSummary?: string; messages: ChatWireMessage[] }, signal?: AbortSignal): Promise<string>;
}

export interface SessionState {
  thread: ChatThread;
  streaming: boolean;
  summarizing: boolean;
}

/** Inserts the break that keeps text after a tool call apart from the text before it. */
export function separatorFor(content: string, next: string): string {
  if (!content || next.startsWith("\n")) return "";
  if (content.endsWith("\n\n")) return "";
  if (content.endsWith("\n")) return "\n";
  return "\n\n";
}

export class ChatSession {
  readonly state: Observable<SessionState>;
  private controller: AbortController | null = null;

  constructor(
    private readonly deps: SessionDeps,
    thread: ChatThread = newThread(),
  ) {
    this.state = createObservable<SessionState>({ thread, streaming: false, summarizing: false });
  }

  get thread(): ChatThread {
    return this.state.get().thread;
  }

  private patch(next: Partial<SessionState>): void {
    this.state.set({ ...this.state.get(), ...next });
  }

  private updateThread(fn: (t: ChatThread) => ChatThread, save = false): void {
    let thread = fn(this.thread);
    // A saved change is a new version, later than any the server has.
    if (save) thread = { ...thread, updatedAt: Math.max(thread.updatedAt, Date.now()) };
    this.patch({ thread });
    if (save) this.deps.store.save(thread);
  }

  /**
   * Follows the stored list (sync marks, a loaded stub, a merge, a thread
   * deleted elsewhere) while no answer streams: the open thread takes its
   * stored version; gone from the list, the newest full thread (or a new one)
   * opens.
   */
  follow(list: readonly ChatThread[], before: readonly ChatThread[]): void {
    if (this.state.get().streaming) return;
    const cur = this.thread;
    const stored = list.find((t) => t.id === cur.id);
    if (stored) {
      if (stored !== cur) this.patch({ thread: stored });
    } else if (before.some((t) => t.id === cur.id)) {
      this.patch({ thread: list.find((t) => !t.stub) ?? newThread() });
    }
  }

  private updateAnswer(id: string, fn: (m: ChatMessage) => ChatMessage, save = false): void {
    this.updateThread((t) => ({ ...t, messages: t.messages.map((m) => (m.id === id ? fn(m) : m)) }), save);
  }

  /** Opens a thread (a new one when none is given); a running answer stops. */
  open(thread: ChatThread = newThread()): void {
    this.stop();
    if (this.thread.messages.length) this.deps.store.save(this.thread);
    this.patch({ thread, streaming: false, summarizing: false });
  }

  /** Starts a new thread without keeping the current one (its chats were deleted). */
  discard(): void {
    this.stop();
    this.patch({ thread: newThread(), streaming: false, summarizing: false });
  }

  setContextPages(ids: string[]): void {
    this.updateThread((t) => ({ ...t, contextPageIds: ids }), this.thread.messages.length > 0);
  }

  private answerContent(id: string): string {
    return this.thread.messages.find((m) => m.id === id)?.content ?? "";
  }

  private finishAnswer(id: string): void {
    this.updateAnswer(id, (m) =>
      m.toolCalls?.some((c) => c.status === "running")
        ? { ...m, toolCalls: m.toolCalls.map((c) => (c.status === "running" ? { ...c, status: "done" as const } : c)) }
        : m,
    );
    this.updateThread((t) => ({ ...t, updatedAt: Date.now() }), true);
    this.patch({ streaming: false, summarizing: false });
  }

  /** Changes one tool call record of a message and stores the thread (a card resolved, a change undone). */
  updateToolCall(messageId: string, toolCallId: string, fn: (c: ToolCallRecord) => ToolCallRecord): void {
    this.updateAnswer(
      messageId,
      (m) => ({ ...m, toolCalls: (m.toolCalls ?? []).map((c) => (c.toolCallId === toolCallId ? fn(c) : c)) }),
      true,
    );
  }

  /** The chat as the tools read it. */
  wireMessages(): { role: "user" | "assistant"; content: string; source?: "typed" | "follow_up" }[] {
    return this.thread.messages.map((m) => ({ role: m.role, content: m.content, ...(m.source ? { source: m.source } : {}) }));
  }

  stop(): void {
    this.controller?.abort();
    this.controller = null;
  }

  async send(text: string, source: "typed" | "follow_up" = "typed", selection?: SelectionContext | null): Promise<void> {
    const state = this.state.get();
    if (!text.trim() || !this.deps.canSend() || state.streaming || state.thread.stub) return;
    const context = selection && selection.markdown.trim() ? selection : undefined;
    const user: ChatMessage = { id: newId(), role: "user", content: text, source };
    const model = this.deps.modelName();
    const answer: ChatMessage = { id: newId(), role: "assistant", content: "", ...(model ? { model } : {}) };
    const now = Date.now();
    this.updateThread(
      (t) => ({ ...t, title: t.messages.length === 0 ? threadTitle(text) : t.title, updatedAt: now, messages: [...t.messages, user, answer] }),
      true,
    );
    const startedId = this.thread.id;
    const controller = new AbortController();
    this.controller = controller;
    const signal = controller.signal;
    this.patch({ streaming: true });
    let lastWasTool = false;
    let failed = false;
    // Pieces wait here until the next draw.
    let pending = "";
    let timer: ReturnType<typeof setTimeout> | null = null;
    const flush = () => {
      if (timer) clearTimeout(timer);
      timer = null;
      if (!pending || this.thread.id !== startedId) return;
      const text = pending;
      pending = "";
      this.updateAnswer(answer.id, (m) => ({ ...m, content: m.content + text }));
    };
    try {
      const history = await prepareHistory({
        messages: this.thread.messages.filter((m) => m.id !== answer.id),
        summary: this.thread.summary,
        reservedBytes: context ? new TextEncoder().encode(JSON.stringify(context)).length : 0,
        summarize: (input, s) => this.deps.summarize(input, s),
        onSummarizing: (on) => this.patch({ summarizing: on }),
        signal,
      });
      if (history.summaryChanged && history.summary) this.updateThread((t) => ({ ...t, summary: history.summary }), true);
      if (history.leftOut) this.updateAnswer(answer.id, (m) => ({ ...m, olderLeftOut: true }));
      const req: ChatRequest = {
        messages: history.messages,
        ...(history.summary ? { summary: history.summary.text } : {}),
        ...(this.thread.contextPageIds.length ? { contextPageIds: this.thread.contextPageIds } : {}),
        ...(context ? { contextSelection: context } : {}),
        allowWithoutAsking: this.deps.allowWithoutAsking(),
        ...(this.deps.sendsTimeZone() && this.deps.timeZone ? { timeZone: this.deps.timeZone } : {}),
      };
      for await (const event of this.deps.streamChat(req, signal)) {
        if (signal.aborted) break;
        if (event.type !== "text-delta") flush();
        switch (event.type) {
          case "text-delta": {
            const sep = lastWasTool ? separatorFor(this.answerContent(answer.id) + pending, event.text) : "";
            pending += sep + event.text;
            lastWasTool = false;
            timer ??= setTimeout(flush, DRAW_INTERVAL_MS);
            break;
          }
          case "tool-call":
            lastWasTool = true;
            this.updateAnswer(answer.id, (m) =>
              m.toolCalls?.some((c) => c.toolCallId === event.toolCallId)
                ? m
                : { ...m, toolCalls: [...(m.toolCalls ?? []), { toolCallId: event.toolCallId, toolName: event.toolName, input: event.input, status: "running" }] },
            );
            break;
          case "tool-result": {
            lastWasTool = true;
            const read = readToolAnswer(event.toolName, event.output);
            this.updateAnswer(answer.id, (m) => {
              const calls = m.toolCalls ?? [];
              const found = calls.some((c) => c.toolCallId === event.toolCallId);
              return {
                ...m,
                toolCalls: found
                  ? calls.map((c) => (c.toolCallId === event.toolCallId ? { ...c, ...read } : c))
                  : [...calls, { toolCallId: event.toolCallId, toolName: event.toolName, ...read }],
              };
            });
            break;
          }
          case "finish":
            this.updateAnswer(
              answer.id,
              (m) => ({
                ...m,
                ...(event.model ? { model: event.model } : {}),
                ...(event.finishReason === "tool-calls" && !m.error && !failed ? { error: STEP_LIMIT_TEXT } : {}),
              }),
              true,
            );
            break;
          case "error":
            failed = true;
            this.updateAnswer(answer.id, (m) => ({ ...m, error: event.message }), true);
            break;
        }
      }
    } catch (e) {
      if (!isAbortError(e, signal)) {
        const code = e instanceof AiRequestError ? e.code : undefined;
        this.updateAnswer(answer.id, (m) => ({ ...m, error: aiErrorMessage(e, "Something went wrong."), ...(code ? { errorCode: code } : {}) }));
      }
    } finally {
      // What arrived is kept, also when stopped.
      flush();
      if (this.controller === controller) this.controller = null;
      // Another thread was opened meanwhile: the old one was saved as it stood.
      if (this.thread.id === startedId) this.finishAnswer(answer.id);
    }
  }
}
