import type { TestServer } from "./server.mjs";
export function addAiRoutes(server: TestServer, feature?: { enabled?: boolean; model?: string; metered?: boolean }): TestServer;
