// Page mentions (inline), page links (blocks) and date mentions: live
// references drawn from the host's page index and locale.
import type { Node as PMNode } from "@tiptap/pm/model";
import { parseIconValue } from "@/app/kit/icon-value";
import { AtomView, el, type ViewContext } from "./atomView";

/** What the host tells about a referenced page; null when it does not exist. */
export interface PageRefInfo {
  title: string;
  icon?: string;
  trashed: boolean;
  encrypted: boolean;
}

export interface PagesHost {
  resolvePage?(id: string, listener: (page: PageRefInfo | null) => void): () => void;
}

const DOC_GLYPH =
  '<svg viewBox="0 0 24 24" width="1em" height="1em" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true"><path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z"/><path d="M14 2v6h6"/></svg>';
const LOCK_GLYPH =
  '<svg viewBox="0 0 24 24" width="0.85em" height="0.85em" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true"><rect x="3" y="11" width="18" height="11" rx="2"/><path d="M7 11V7a5 5 0 0 1 10 0v4"/></svg>';

export type MentionState = { status: "unknown" } | { status: "deleted" } | { status: "page"; page: PageRefInfo };

/** The title, tooltip and marks of a mention in a given state. */
export function mentionLabel(state: MentionState): { title: string; tooltip: string; muted: boolean; trashed: boolean; locked: boolean } {
  if (state.status === "unknown") return { title: "Page", tooltip: "Page", muted: false, trashed: false, locked: false };
  if (state.status === "deleted") return { title: "Deleted page", tooltip: "Deleted page", muted: true, trashed: false, locked: false };
  const { page } = state;
  const title = page.title.trim() === "" ? "Untitled" : page.title;
  let tooltip = title;
  if (page.trashed) tooltip += " (in trash)";
  if (page.encrypted) tooltip += " (end-to-end encrypted)";
  return { title, tooltip, muted: page.trashed, trashed: page.trashed, locked: page.encrypted };
}

export class PageRefView extends AtomView {
  private readonly icon = el("span", { class: "qv-mention-icon", "aria-hidden": "true" });
  private readonly title = el("span", { class: "qv-mention-title" });
  private readonly lock = el("span", { class: "qv-mention-lock", hidden: "" });
  private unsubscribe: (() => void) | null = null;
  private releaseIcon: (() => void) | null = null;

  constructor(node: PMNode, ctx: ViewContext) {
    const inline = node.type.name === "pageMention";
    const dom = inline
      ? el("span", { class: "qv-mention qv-live", "data-node-type": "pageMention", contenteditable: "false" })
      : el("div", { class: "qv-pagelink qv-live", "data-content-type": "pageLink", contenteditable: "false" });
    super(node, ctx, dom);
    this.lock.innerHTML = LOCK_GLYPH;
    dom.append(this.icon, this.title, this.lock);
    dom.addEventListener("click", (e) => {
      const id = this.pageId();
      if (!id || e.button !== 0) return;
      e.preventDefault();
      this.ctx.runtime?.callbacks().onOpenPage?.(id, { newTab: e.metaKey || e.ctrlKey });
    });
    this.onDestroy(() => {
      this.unsubscribe?.();
      this.releaseIcon?.();
    });
    this.start();
  }

  private pageId(): string {
    return String(this.node.attrs.pageId ?? "");
  }

  protected draw(prev: PMNode | null): void {
    const id = this.pageId();
    if (prev && prev.attrs.pageId === id) return;
    this.dom.dataset.pageId = id;
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.show({ status: "unknown" });
    const pages = this.ctx.runtime?.callbacks().pages as PagesHost | undefined;
    if (!id || !pages?.resolvePage) return;
    this.unsubscribe = pages.resolvePage(id, (page) => this.show(page ? { status: "page", page } : { status: "deleted" }));
  }

  private show(state: MentionState): void {
    const label = mentionLabel(state);
    this.title.textContent = label.title;
    this.dom.title = label.tooltip;
    this.dom.classList.toggle("is-muted", label.muted);
    this.dom.classList.toggle("is-trashed", label.trashed);
    this.dom.classList.toggle("is-deleted", state.status === "deleted");
    this.lock.hidden = !label.locked;
    this.drawIcon(state.status === "page" ? state.page.icon : undefined);
  }

  private drawIcon(value: string | undefined): void {
    this.releaseIcon?.();
    this.releaseIcon = null;
    const icon = parseIconValue(value);
    if (icon.kind === "emoji") {
      this.icon.textContent = icon.emoji;
      return;
    }
    this.icon.innerHTML = DOC_GLYPH;
    const resolve = this.ctx.runtime?.callbacks().resolveBlobUrl;
    if (icon.kind !== "blob" || !resolve) return;
    // A stored picture shows once resolved; the glyph until then or when it fails.
    this.releaseIcon = resolve(value!, (state) => {
      if (state.status !== "ready") return void (this.icon.innerHTML = DOC_GLYPH);
      const img = el("img", { alt: "", draggable: "false" });
      img.onerror = () => (this.icon.innerHTML = DOC_GLYPH);
      img.src = state.url;
      this.icon.replaceChildren(img);
    });
  }
}

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The day a date mention names, or null when it names no real day. */
export function parseDay(value: string): Date | null {
  const m = DAY.exec(value);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(y, mo - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === mo - 1 && date.getUTCDate() === d ? date : null;
}

function formatter(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  try {
    return new Intl.DateTimeFormat(locale, { ...options, timeZone: "UTC" });
  } catch {
    return new Intl.DateTimeFormat(undefined, { ...options, timeZone: "UTC" });
  }
}

/** The shown text and tooltip of a date mention; an invalid date shows its raw text. */
export function dateLabel(value: string, locale?: string): { text: string; tooltip: string; valid: boolean } {
  const day = parseDay(value);
  if (!day) return { text: value, tooltip: value, valid: false };
  return {
    text: formatter(locale, { month: "short", day: "numeric", year: "numeric" }).format(day),
    tooltip: formatter(locale, { dateStyle: "full" }).format(day),
    valid: true,
  };
}

export class DateMentionView extends AtomView {
  constructor(node: PMNode, ctx: ViewContext) {
    super(node, ctx, el("span", { class: "qv-date", role: "link", "data-node-type": "dateMention", contenteditable: "false" }));
    this.dom.addEventListener("click", (e) => {
      const date = String(this.node.attrs.date ?? "");
      if (e.button !== 0 || !parseDay(date)) return;
      e.preventDefault();
      this.ctx.runtime?.callbacks().onOpenDate?.(date);
    });
    this.start();
  }

  protected draw(): void {
    const date = String(this.node.attrs.date ?? "");
    const label = dateLabel(date, this.ctx.runtime?.callbacks().locale);
    this.dom.dataset.date = date;
    this.dom.textContent = label.text;
    this.dom.title = label.tooltip;
    this.dom.classList.toggle("is-invalid", !label.valid);
  }
}
