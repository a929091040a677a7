export interface TestRequest {
  method: string;
  /** Decoded path. */
  path: string;
  /** The path as sent, still percent-encoded. */
  rawPath: string;
  query: Record<string, string>;
  headers: Record<string, string | string[] | undefined>;
  body: unknown;
  params: Record<string, string>;
}

export interface TestReply {
  status?: number;
  body?: unknown;
  headers?: Record<string, string>;
}

export interface TestServer {
  origin: string;
  requests: TestRequest[];
  route(method: string, path: string, handler: (req: TestRequest) => TestReply | void | Promise<TestReply | void>): void;
  reset(): void;
  fetcher(): (path: string, init?: RequestInit) => Promise<Response>;
  close(): Promise<void>;
}

export function startTestServer(): Promise<TestServer>;
