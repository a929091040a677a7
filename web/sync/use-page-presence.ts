// Presence on one page: joins the page document's presence while the page is
// open, and gives the editor its awareness and the header the other people.
import { useEffect, useMemo, useRef, useState } from "react";
import { pageDocName } from "@/content/names";
import { presenceColor } from "@/app/kit/presence";
import type { PresencePerson } from "@/app/kit/presence-avatars";
import type { EditorPresence } from "@/editor/hostCallbacks";
import type { SyncEngine } from "@/sync/sync-engine";
import type { PresenceEntry, PresenceList } from "@/sync/presence-list";

export function usePagePresence(
  sync: SyncEngine | null,
  workspaceId: string,
  pageId: string,
  userId: string,
  ownName: string | null = null,
  /** The workspace's members by user id, for other people's names. */
  names: ReadonlyMap<string, string> | null = null,
): { presence: EditorPresence | null; people: PresencePerson[] } {
  const name = pageDocName(workspaceId, pageId);
  const [list, setList] = useState<PresenceList | null>(null);
  const [entries, setEntries] = useState<PresenceEntry[]>([]);
  // Read when a caret is drawn: names arriving later do not remake the editor's presence.
  const namesRef = useRef(names);
  namesRef.current = names;

  useEffect(() => {
    if (!sync) return;
    const pick = () => setList(sync.presence(name));
    pick();
    return sync.onProvidersChange(pick);
  }, [sync, name]);

  useEffect(() => {
    if (!list) return;
    list.join({ userId });
    setEntries(list.value.get());
    const off = list.value.subscribe(setEntries);
    return () => {
      off();
      list.leave();
      setEntries([]);
    };
  }, [list, userId]);

  const presence = useMemo<EditorPresence | null>(
    // The same account on another device carries its own name; other people's come from the member list.
    () => (list ? { awareness: list.awareness, colorFor: presenceColor, nameFor: (id) => (id === userId ? ownName : (namesRef.current?.get(id) ?? null)) } : null),
    [list, userId, ownName],
  );
  const people = useMemo(() => {
    const ids = [...new Set(entries.map((e) => e.userId))].filter((id) => id !== userId);
    return ids.map((id) => ({ id, name: names?.get(id) || "Someone" }));
  }, [entries, userId, names]);
  return { presence, people };
}
