export interface NumberControls {
  of(workspaceId: string, dbId: string): { enabled: boolean; prefix: string; numbers: Record<string, number> } | null;
}
export interface NumberRouteContext {
  route(method: string, re: RegExp, handler: (c: { req: unknown; res: unknown; user: { id: string }; params: string[] }) => unknown): void;
  json(res: unknown, status: number, body: unknown): void;
  error(res: unknown, status: number, code: string, message: string): void;
  readJson(req: unknown): Promise<unknown>;
  roleOf(workspaceId: string, userId: string): string | null;
  docState(name: string): Uint8Array | null;
}
export function addNumberRoutes(ctx: NumberRouteContext): NumberControls;
