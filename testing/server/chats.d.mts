export interface StoredChat {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  contextPageIds: string[];
  messages: { id: string; role: string; content: string; [k: string]: unknown }[];
  summary?: unknown;
}
export interface ChatControls {
  requests: Record<string, number>;
  threads(workspaceId: string, userId: string): Map<string, StoredChat>;
  fail(status: number, code?: string, times?: number): void;
  clearFails(): void;
}
export function addChatRoutes(ctx: unknown): ChatControls;
