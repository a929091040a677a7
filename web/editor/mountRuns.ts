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

/**
 * Regroups the placeholders among `parent`'s children into runs. Writes to an
 * element only when what it shows changed.
 */
function groupRuns(parent: Element, members: ReadonlyMap<HTMLElement, RunMember>): void {
  let run: RunMember[] = [];
  const close = () => {
    if (run.length === 0) return;
    const head = run[0];
    const last = run.length - 1;
    let offset = 0;
    for (let i = 0; i < last; i++) {
      run[i].offset = offset;
      offset += run[i].height;
    }
    show(head, null, 0, offset);
    for (let i = 1; i < last; i++) show(run[i], head, run[i].offset, 0);
    if (last > 0) show(run[last], null, 0, run[last].height);
    run = [];
  };
  for (let el = parent.firstElementChild; el; el = el.nextElementSibling) {
    const m = members.get(el as HTMLElement);
    if (!m) close();
    else if (hidden(m.dom)) {
      close();
      show(m, null, 0, m.height);
    } else run.push(m);
  }
  close();
}

/** Keeps the placeholders of the editor's top-level groups drawn as runs. */
export class PlaceholderRuns {
  private dirty = false;
  constructor(
    private readonly root: HTMLElement,
    private readonly members: ReadonlyMap<HTMLElement, RunMember>,
    /** When false every placeholder is drawn on its own (text hidden until found needs its own box). */
    private readonly enabled: boolean,
  ) {}

  /** A placeholder came, went or changed height: the runs are regrouped at the next `flush`. */
  touch(): void {
    this.dirty = true;
  }

  flush(): void {
    if (!this.dirty) return;
    this.dirty = false;
    if (!this.enabled) {
      for (const m of this.members.values()) show(m, null, 0, m.height);
      return;
    }
    for (let group = this.root.firstElementChild; group; group = group.nextElementSibling) groupRuns(group, this.members);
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
