// Delivers agent activity records to the views of one document in this tab.
import type { AgentActivityRecord } from "./record";

/** A record waits this long for a view to attach, then it is dropped. */
export const KEEP_MS = 1500;

export interface ActivityView {
  play(record: AgentActivityRecord): void;
  /**
   * Whether this view can show any of the record's steps (a page shown as a
   * page cannot show most canvas steps); a record no attached view shows
   * waits for one that does, as when no view is attached. Absent: every one.
   */
  shows?(record: AgentActivityRecord): boolean;
}

const shows = (view: ActivityView, record: AgentActivityRecord) => view.shows?.(record) ?? true;

const players = new Map<string, Set<ActivityPlayer>>();

export class ActivityPlayer {
  private views = new Set<ActivityView>();
  private kept: { record: AgentActivityRecord; timer: ReturnType<typeof setTimeout> }[] = [];
  private destroyed = false;

  constructor(
    readonly docName: string,
    private readonly isHidden: () => boolean = () => typeof document !== "undefined" && document.visibilityState === "hidden",
  ) {
    const set = players.get(docName) ?? new Set();
    set.add(this);
    players.set(docName, set);
  }

  push(record: AgentActivityRecord): void {
    if (this.destroyed || this.isHidden()) return;
    const showing = [...this.views].filter((v) => shows(v, record));
    if (showing.length) {
      for (const v of showing) v.play(record);
      return;
    }
    const entry = {
      record,
      timer: setTimeout(() => {
        this.kept = this.kept.filter((k) => k !== entry);
      }, KEEP_MS),
    };
    this.kept.push(entry);
  }

  attach(view: ActivityView): () => void {
    this.views.add(view);
    const kept = this.kept.filter((k) => shows(view, k.record));
    this.kept = this.kept.filter((k) => !kept.includes(k));
    for (const k of kept) {
      clearTimeout(k.timer);
      view.play(k.record);
    }
    return () => this.views.delete(view);
  }

  destroy(): void {
    this.destroyed = true;
    for (const k of this.kept) clearTimeout(k.timer);
    this.kept = [];
    this.views.clear();
    players.get(this.docName)?.delete(this);
    if (players.get(this.docName)?.size === 0) players.delete(this.docName);
  }
}

/** The tab's player of a document, made when there is none yet. */
export function playerFor(docName: string): ActivityPlayer {
  const found = players.get(docName);
  if (found?.size) return found.values().next().value!;
  return new ActivityPlayer(docName);
}

/** Hands the record to every player of the document in this tab. */
export function pushActivity(docName: string, record: AgentActivityRecord): void {
  const set = players.get(docName);
  if (!set?.size) {
    // Kept for a view about to open (the page the agent just made, say).
    playerFor(docName).push(record);
    return;
  }
  for (const p of set) p.push(record);
}
