// Where a workspace's assistant chats are kept in the store's meta table, so
// that removing the workspace from the device removes its chats too.

/** One entry per full thread: this prefix and the thread id. */
export const chatThreadPrefix = (workspaceId: string) => `ai-chat:${workspaceId}:`;
/** Headers of threads that live on the server only. */
export const chatStubsKey = (workspaceId: string) => `ai-chat-stubs:${workspaceId}`;
/** Thread ids whose deletion the server has not confirmed yet. */
export const chatDeletesKey = (workspaceId: string) => `ai-chat-deletes:${workspaceId}`;

/** The local storage keys older versions kept the chats under (moved into the meta table once). */
export const legacyChatKeys = (workspaceId: string) => ({
  threads: `norvane:ai-chats:${workspaceId}`,
  stubs: `norvane:ai-chat-stubs:${workspaceId}`,
  deletes: `norvane:ai-chat-deletes:${workspaceId}`,
});

interface MetaStore {
  setMeta(key: string, value: unknown): Promise<unknown>;
  call<T = unknown>(op: string, ...args: unknown[]): Promise<T>;
}

/** Clears every chat entry of the workspace. */
export async function removeWorkspaceChats(store: MetaStore, workspaceId: string): Promise<void> {
  const entries = await store.call<{ key: string; value: unknown }[]>("listMeta", chatThreadPrefix(workspaceId));
  for (const e of entries) if (e.value !== null) await store.setMeta(e.key, null);
  await store.setMeta(chatStubsKey(workspaceId), null);
  await store.setMeta(chatDeletesKey(workspaceId), null);
  try {
    for (const key of Object.values(legacyChatKeys(workspaceId))) globalThis.localStorage?.removeItem(key);
  } catch {
    // No local storage here.
  }
}
