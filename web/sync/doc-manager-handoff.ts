// Hands a workspace's document manager from the route that opened it to the
// route that will use it. A manager nobody takes in time is destroyed.

export interface Destroyable {
  destroy(): void;
}

export const HANDOFF_DELAY_MS = 10000;

const waiting = new Map<string, { manager: Destroyable; timer: ReturnType<typeof setTimeout> }>();

export function handOff(workspaceId: string, manager: Destroyable, delayMs = HANDOFF_DELAY_MS): void {
  const earlier = waiting.get(workspaceId);
  if (earlier) {
    clearTimeout(earlier.timer);
    if (earlier.manager !== manager) earlier.manager.destroy();
  }
  const timer = setTimeout(() => {
    if (waiting.get(workspaceId)?.manager !== manager) return;
    waiting.delete(workspaceId);
    manager.destroy();
  }, delayMs);
  waiting.set(workspaceId, { manager, timer });
}

export function take<T extends Destroyable = Destroyable>(workspaceId: string): T | undefined {
  const entry = waiting.get(workspaceId);
  if (!entry) return undefined;
  clearTimeout(entry.timer);
  waiting.delete(workspaceId);
  return entry.manager as T;
}
