export interface TestRequest {
  method: string;
  path: string;
  params: Record<string, string>;
  query: URLSearchParams;
  headers: Record<string, string | string[] | undefined>;
  body: any;
  raw: Uint8Array;
  token: string | null;
}
export interface TestReply {
  status?: number;
  json?: any;
  body?: string | Uint8Array;
  /** Written piece by piece, `delayMs` apart. */
  stream?: (string | Uint8Array)[];
  delayMs?: number;
  headers?: Record<string, string>;
}
export type Handler = (req: TestRequest, state: Record<string, any>) => TestReply | Promise<TestReply>;
export interface TestServer {
  state: Record<string, any> & { info: Record<string, any> | null; log: { method: string; path: string; token: string | null }[] };
  route(method: string, pattern: string, handler: Handler): TestServer;
  port: number;
  origin: string;
  close(): Promise<void>;
}
export function errorReply(status: number, code: string, message: string): TestReply;
export function startTestServer(options?: { info?: Record<string, any> | null; delayMs?: number; readDelayMs?: number }): Promise<TestServer>;
