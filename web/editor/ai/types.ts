// What the editor needs of its host's assistant.

export type AssistStreamAction = "improve" | "fix" | "shorter" | "longer" | "summarize" | "translate" | "continue" | "custom";

export interface AiStreamRequest {
  action: AssistStreamAction;
  instruction?: string;
  selection?: string;
  contextBefore?: string;
  contextAfter?: string;
}

export interface AskBlocksQuestion {
  blockIds: string[];
  blockCount: number;
  preview: string;
  markdown: string;
  /** The blocks themselves, for the chat's hand-over. */
  blocks: unknown[];
}

export interface EditorAiHost {
  /** Whether writing assist can be used on this page now. */
  available(): boolean;
  /** Why it cannot, shown on the disabled "Ask AI" button. */
  unavailableReason(): string | null;
  stream(req: AiStreamRequest, signal: AbortSignal): AsyncIterable<string>;
  askBlocks?(question: AskBlocksQuestion): void;
  /** Whether the chat can take blocks on this page now (when absent, whenever `askBlocks` exists). */
  chatAvailable?(): boolean;
}

/** The runtime store `aiAssist`: the open popover's request. */
export interface AiAssistRequest {
  from: number;
  to: number;
  selection: string;
  contextBefore: string;
  contextAfter: string;
}
