// An in-memory meta table for chat tests; `fail` makes writes throw.
import type { ThreadMeta } from "@/ai/chat/thread-storage";

export function memoryMeta(): ThreadMeta & { map: Map<string, unknown>; fail?: string } {
  const map = new Map<string, unknown>();
  const meta = {
    map,
    fail: undefined as string | undefined,
    async getMeta(key: string) {
      return map.get(key) as never;
    },
    async setMeta(key: string, value: unknown) {
      if (meta.fail) throw new Error(meta.fail);
      map.set(key, value === null ? null : JSON.parse(JSON.stringify(value)));
    },
    async call<T>(op: string, prefix: unknown): Promise<T> {
      if (op !== "listMeta") throw new Error(op);
      return [...map].filter(([k, v]) => k.startsWith(String(prefix)) && v !== null).map(([key, value]) => ({ key, value })) as T;
    },
  };
  return meta;
}
