export interface ScriptedToolCall {
  id?: string;
  name: string;
  input: unknown;
}
export interface Script {
  text?: string | string[];
  toolCalls?: ScriptedToolCall[];
  finishReason?: string;
  delayMs?: number;
  chunkDelayMs?: number;
  status?: number;
  errorBody?: unknown;
  appendDone?: boolean;
  cutAfter?: number;
}
export interface Recorded {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: any;
}
export interface FakeProvider {
  port: number;
  origin: string;
  baseUrl: string;
  requests: Recorded[];
  /** A function scripts its reply from the request body when the request arrives. */
  script(...scripts: (Script | ((body: any) => Script | Promise<Script>))[]): void;
  setCors(on: boolean): void;
  close(): Promise<void>;
}
export function startFakeProvider(options?: { cors?: boolean; defaultScript?: Script }): Promise<FakeProvider>;
export function toolResults(body: any): { toolCallId: string; output: any }[];
