// Runs of placeholders. Consecutive placeholders of a long page are drawn as
// two elements: the first of a run takes the height of the whole run but the
// last, the last takes its own, and those between take no room (`display:
// none`, which is how a placeholder starts), so the engine lays out two boxes
// per run instead of one per block. On 20,000 placeholders a text change cost
// 40–60 ms of layout a frame with a box per block.
//
// Both ends of a run take room because this engine's editing looks for the
// nearest place a caret could stand, element by element, from the ends of the
// editable content as well as from the caret: a run ending in elements that
// take no room made every caret move walk the whole run (seconds a key).
//
// Each placeholder keeps its own height and its offset in its run, so the
// drawing window can still tell where each deferred block would stand.
//
// The placeholders between a run's ends are kept out of the page altogether
// (their elements set aside, still the view's for their blocks): this
// engine's style pass visits every element of a group whenever anything in
// the group is restyled or a block comes or goes, hidden ones included, and
// on 20,000 placeholders that was 2-4 ms a key. The view's look-ups pass
// over children whose elements are not in the group, and the page's order
// of blocks is read from the view (`childElements`), not from the group.
import { setAside } from "./windowedChildren";

/** What the runs need of a placeholder. */
export interface RunMember {
  readonly dom: HTMLElement;
  /** The block's own height (as last drawn, else estimated). */
  height: number;
  /** The run's first placeholder, or null when this one takes room of its own (the first or last of a run). */
  head: RunMember | null;
  /** Distance from the run's top to this block's top. */
  offset: number;
  /** The height the element is drawn at (for a run's first, its own and those up to the last; 0 for those between). */
  shown: number;
}

/** The class of a placeholder that takes room: the first and the last of a run. */
export const RUN_HEAD = "qv-block-placeholder-run";

/** A placeholder hidden with a collapsed block stands in no run: it takes no room of its own. */
const hidden = (el: HTMLElement) => el.classList.contains("qv-hidden");

function show(m: RunMember, head: RunMember | null, offset: number, shown: number): void {
  m.head = head;
  m.offset = offset;
  if (m.shown === shown && (head === null) === m.dom.classList.contains(RUN_HEAD)) return;
  m.shown = shown;
  if (head) {
    m.dom.classList.remove(RUN_HEAD);
    m.dom.style.removeProperty("height");
  } else {
    m.dom.classList.add(RUN_HEAD);
    m.dom.style.height = `${shown}px`;
  }
}

/** The first of the run each run's last placeholder ends (runs of one have none). */
type LastHeads = WeakMap<RunMember, RunMember>;

/**
 * Draws `run` (consecutive placeholders, `head` first) as a run whose
 * members before `run[0]` are drawn already; `offset` is `run[0]`'s.
 */
function drawRun(run: readonly RunMember[], head: RunMember, offset: number, lastHeads: LastHeads): void {
  const last = run.length - 1;
  for (let i = 0; i < last; i++) {
    const m = run[i];
    if (m !== head) show(m, head, offset, 0);
    offset += m.height;
  }
  const end = run[last];
  if (end === head) {
    show(head, null, 0, head.height);
    lastHeads.delete(head);
    return;
  }
  show(head, null, 0, offset);
  lastHeads.delete(head);
  show(end, null, 0, end.height);
  lastHeads.set(end, head);
}

/** What is used of the view's description of a group. */
interface GroupDesc {
  contentDOM: Node | null;
  children: readonly { dom: Node }[];
}

/**
 * Marks a new placeholder's element as out of the page until its run is
 * drawn: the view's windowed redraw does not put it in, and the flush puts
 * in only those that take room.
 */
export function bornAside(dom: HTMLElement): void {
  setAside.add(dom);
}

/**
 * The elements of a group's children in the page's order, those set aside
 * included: read from the view's description of the group when it has one,
 * else the group's own children.
 */
export function childElements(parent: Element): ArrayLike<Element> & Iterable<Element> {
  const desc = (parent as Element & { pmViewDesc?: GroupDesc }).pmViewDesc;
  if (!desc || desc.contentDOM !== parent) return parent.children;
  const out: Element[] = [];
  for (const c of desc.children) if (c.dom.nodeType === 1) out.push(c.dom as Element);
  return out;
}

/** Takes a placeholder between a run's ends out of the page. */
function setOut(m: RunMember): void {
  setAside.add(m.dom);
  if (m.dom.parentNode) m.dom.parentNode.removeChild(m.dom);
}

/** Puts a placeholder that takes room back into `parent`, right after `prev` (the element before it in the page, or null). */
function putIn(parent: Element, m: RunMember, prev: Node | null): void {
  setAside.delete(m.dom);
  const at = prev ? prev.nextSibling : parent.firstChild;
  if (m.dom !== at) parent.insertBefore(m.dom, at);
}

/**
 * Regroups the placeholders among `parent`'s children into runs. Writes to an
 * element only when what it shows changed. With `aside`, the placeholders
 * between a run's ends are taken out of the page and the ends put back in.
 */
function groupRuns(parent: Element, members: ReadonlyMap<HTMLElement, RunMember>, lastHeads: LastHeads, aside: boolean): void {
  let run: RunMember[] = [];
  /** The last element in the page before the one at hand. */
  let prev: Node | null = null;
  const close = () => {
    if (run.length > 0) {
      drawRun(run, run[0], 0, lastHeads);
      if (aside) {
        for (const m of run) {
          if (m.head) setOut(m);
          else {
            putIn(parent, m, prev);
            prev = m.dom;
          }
        }
      }
    }
    run = [];
  };
  const kids = aside ? childElements(parent) : parent.children;
  for (let i = 0; i < kids.length; i++) {
    const el = kids[i];
    const m = members.get(el as HTMLElement);
    if (!m) {
      close();
      // Only a set-aside placeholder is out of the page.
      if (el.parentNode === parent) prev = el;
    } else if (hidden(m.dom)) {
      close();
      show(m, null, 0, m.height);
      lastHeads.delete(m);
      if (aside) {
        putIn(parent, m, prev);
        prev = m.dom;
      }
    } else run.push(m);
  }
  close();
}

/** Keeps the placeholders of the editor's top-level groups drawn as runs. */
export class PlaceholderRuns {
  private dirty = false;
  /** Placeholders made since the last flush, while nothing else changed. */
  private added: RunMember[] = [];
  private readonly lastHeads: LastHeads = new WeakMap();
  constructor(
    private readonly root: HTMLElement,
    private readonly members: ReadonlyMap<HTMLElement, RunMember>,
    /** When false every placeholder is drawn on its own (text hidden until found needs its own box). */
    private readonly enabled: boolean,
    /** Runs a change of which elements are in the page (the view must not read it as an edit). */
    private readonly quietly: (write: () => void) => void = (write) => write(),
  ) {}

  /** A placeholder came, went or changed height: the runs are regrouped at the next `flush`. */
  touch(): void {
    this.dirty = true;
  }

  /** A new placeholder: when only new ones came at the end of a group, the flush extends the last run alone. */
  add(m: RunMember): void {
    if (!this.dirty) this.added.push(m);
  }

  flush(): void {
    const added = this.added;
    this.added = [];
    if (!this.dirty && added.length === 0) return;
    if (!this.dirty && this.enabled && this.quietlyDone(() => this.extendEnd(added))) return;
    this.dirty = false;
    if (!this.enabled) {
      for (const m of this.members.values()) show(m, null, 0, m.height);
      return;
    }
    this.quietlyDone(() => {
      for (let group = this.root.firstElementChild; group; group = group.nextElementSibling) groupRuns(group, this.members, this.lastHeads, true);
      return true;
    });
  }

  private quietlyDone(write: () => boolean): boolean {
    let done = false;
    this.quietly(() => (done = write()));
    return done;
  }

  /**
   * Draws placeholders that came at the end of a group (a page loaded in
   * parts) into the run before them, or a run of their own, without walking
   * the runs before; false, with nothing drawn, when they are not exactly the
   * group's last children.
   */
  private extendEnd(added: readonly RunMember[]): boolean {
    // The group, from the view's description of the last one (new placeholders come out of the page).
    const group = (added[added.length - 1].dom as Node & { pmViewDesc?: { parent?: GroupDesc } }).pmViewDesc?.parent;
    const parent = group?.contentDOM;
    if (!group || !parent || parent.parentNode !== this.root) return false;
    const kids = group.children;
    let k = kids.length - 1;
    for (let i = added.length - 1; i >= 0; i--, k--) {
      if (k < 0 || kids[k].dom !== added[i].dom || hidden(added[i].dom)) return false;
    }
    const before = k >= 0 ? this.members.get(kids[k].dom as HTMLElement) : undefined;
    const run = !before || hidden(before.dom) ? added : [before, ...added];
    if (run === added) drawRun(added, added[0], 0, this.lastHeads);
    else {
      // The run the placeholder before them ends: its first, and where it stands in it.
      const head = before!.head ?? this.lastHeads.get(before!) ?? before!;
      const offset = before!.head ? before!.offset : head === before ? 0 : head.shown;
      drawRun(run, head, offset, this.lastHeads);
    }
    // Those between the run's ends go out of the page (the old last among them); the ends are the group's last elements in it.
    for (const m of run) {
      if (m.head) setOut(m);
      else if (m.dom.parentNode !== parent || (m === added[added.length - 1] && m.dom !== parent.lastChild)) {
        setAside.delete(m.dom);
        parent.appendChild(m.dom);
      }
    }
    return true;
  }

  /**
   * Where a placeholder's block would stand: for one that takes room, its
   * element's box cut to its own height; for those between, the first's box
   * moved down by their offset.
   */
  box(m: RunMember): DOMRect {
    const head = m.head && m.head.dom.isConnected ? m.head : m;
    const r = head.dom.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) return r;
    const top = r.top + (head === m ? 0 : m.offset);
    return { x: r.left, y: top, left: r.left, right: r.right, width: r.width, top, bottom: top + m.height, height: m.height } as DOMRect;
  }
}
