// Tree repair: concurrent edits can leave nodes whose parent was deleted
// (dangling) or loops of parents. Dangling nodes go to the root; of each loop
// the node moved last (ties: greatest id) is cut to the root. Special folders
// that point at a missing or trashed node are cleared.
import * as Y from "yjs";
import { REPAIR, isRemoteOrigin } from "@/content/origins";
import { compareKeys } from "@/content/order";
import { nodesMap, readSettings, settingsMap } from "./maps";
import { getNode, isInTrash } from "./read";
import { treeView } from "./tree-view";
import { transactIndex } from "./tx";
import type { SpecialFolderRole } from "./types";

export interface RepairReport {
  cut: string[];
  dangling: string[];
  clearedRoles: SpecialFolderRole[];
  changed: boolean;
}

const byId = (a: string, b: string): number => compareKeys(a, b);

function movedAtOf(doc: Y.Doc, id: string): number {
  return getNode(doc, id)?.movedAt ?? 0;
}

/** Walks up from each start; cuts one node of every loop met. Mutates `parentOf`'s overrides. */
function cutLoops(
  doc: Y.Doc,
  starts: Iterable<string>,
  parentOf: (id: string) => string | null,
  override: Map<string, string | null>,
): string[] {
  const state = new Map<string, 1 | 2>(); // 1: on the current path, 2: done
  const cuts: string[] = [];
  for (const start of starts) {
    const path: string[] = [];
    let cur: string | null = start;
    while (cur !== null) {
      const st = state.get(cur);
      if (st === 2) break;
      if (st === 1) {
        const loop = path.slice(path.indexOf(cur));
        let cut = loop[0];
        for (const id of loop) {
          const d = movedAtOf(doc, id) - movedAtOf(doc, cut);
          if (d > 0 || (d === 0 && byId(id, cut) > 0)) cut = id;
        }
        override.set(cut, null);
        cuts.push(cut);
        break;
      }
      state.set(cur, 1);
      path.push(cur);
      cur = parentOf(cur);
    }
    for (const id of path) state.set(id, 2);
  }
  return cuts;
}

function apply(doc: Y.Doc, dangling: string[], cut: string[]): RepairReport {
  dangling.sort(byId);
  cut.sort(byId);
  if (dangling.length || cut.length) {
    transactIndex(
      doc,
      (tx) => {
        for (const id of [...dangling, ...cut]) tx.set(id, { parentId: null });
      },
      REPAIR,
    );
  }
  const settings = readSettings(doc);
  const broken = (id: string | undefined): boolean => !!id && (!getNode(doc, id) || isInTrash(doc, id));
  const clearedRoles: SpecialFolderRole[] = [];
  if (broken(settings.inboxFolderId)) clearedRoles.push("inbox");
  if (broken(settings.archiveFolderId)) clearedRoles.push("archive");
  if (clearedRoles.length) {
    transactIndex(
      doc,
      (tx) => {
        for (const role of clearedRoles) tx.setting(role === "inbox" ? "inboxFolderId" : "archiveFolderId", undefined);
      },
      REPAIR,
    );
  }
  return { cut, dangling, clearedRoles, changed: dangling.length + cut.length + clearedRoles.length > 0 };
}

function parentLookup(doc: Y.Doc, override: Map<string, string | null>): (id: string) => string | null {
  const view = treeView(doc);
  return (id) => {
    if (override.has(id)) return override.get(id)!;
    const p = view.parentOf(id);
    return p != null && view.has(p) ? p : null;
  };
}

/** Repairs the whole tree. */
export function repairTree(doc: Y.Doc): RepairReport {
  const view = treeView(doc);
  const ids = [...view.ids()].sort(byId);
  const override = new Map<string, string | null>();
  const dangling: string[] = [];
  for (const id of ids) {
    const p = view.parentOf(id);
    if (p != null && !view.has(p)) {
      dangling.push(id);
      override.set(id, null);
    }
  }
  const cut = cutLoops(doc, ids, parentLookup(doc, override), override);
  return apply(doc, dangling, cut);
}

/** Repairs around the nodes a batch of remote changes touched (existing or deleted). */
export function repairTreeAround(doc: Y.Doc, changedIds: Iterable<string>): RepairReport {
  const view = treeView(doc);
  const candidates = [...new Set(changedIds)].sort(byId);
  const override = new Map<string, string | null>();
  const dangling = new Set<string>();
  for (const id of candidates) {
    if (view.has(id)) {
      const p = view.parentOf(id);
      if (p != null && !view.has(p)) dangling.add(id);
    } else {
      for (const child of view.childIds(id)) dangling.add(child);
    }
  }
  for (const id of dangling) override.set(id, null);
  const starts = candidates.filter((id) => view.has(id));
  const cut = cutLoops(doc, starts, parentLookup(doc, override), override);
  return apply(doc, [...dangling], cut);
}

export interface TreeRepairOptions {
  /** Which transaction origins count as remote; defaults to `isRemoteOrigin`. */
  isRemote?: (origin: unknown) => boolean;
  onReport?: (report: RepairReport) => void;
}

/**
 * Keeps a workspace's tree repaired while it is open: one full pass on the
 * next turn of the event loop (or at once when a remote change comes first),
 * then one pass per event-loop turn over the nodes remote changes touched.
 * Returns a function that stops it.
 */
export function startTreeRepair(doc: Y.Doc, opts: TreeRepairOptions = {}): () => void {
  const isRemote = opts.isRemote ?? isRemoteOrigin;
  const nodes = nodesMap(doc);
  const settings = settingsMap(doc);
  const pending = new Set<string>();
  let fullDone = false;
  let queued = false;
  let stopped = false;

  const run = () => {
    queued = false;
    if (stopped) return;
    const report = fullDone ? repairTreeAround(doc, pending) : repairTree(doc);
    fullDone = true;
    pending.clear();
    opts.onReport?.(report);
  };
  const schedule = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(run);
  };
  const timer = setTimeout(() => {
    if (!fullDone && !queued) run();
  }, 0);

  const onNodes = (events: Y.YEvent<any>[], txn: Y.Transaction) => {
    if (!isRemote(txn.origin)) return;
    for (const e of events) {
      if (e.target === nodes) for (const k of (e as Y.YMapEvent<unknown>).keysChanged) pending.add(k);
      else if (e.path.length > 0) pending.add(String(e.path[0]));
    }
    schedule();
  };
  const onSettings = (_events: Y.YEvent<any>[], txn: Y.Transaction) => {
    if (isRemote(txn.origin)) schedule();
  };
  nodes.observeDeep(onNodes);
  settings.observeDeep(onSettings);
  return () => {
    stopped = true;
    clearTimeout(timer);
    nodes.unobserveDeep(onNodes);
    settings.unobserveDeep(onSettings);
  };
}
