import type { TestServer } from "./server.mjs";
export function addAgentRoutes(server: TestServer, options?: { workspaces?: { id: string; name: string }[] }): TestServer;
