// What's new: the built-in release notes, shown once after an update and on
// request from the settings.
import { useEffect, useState } from "react";
import { pageLocale } from "@/app/format/locale";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { PENDING_UPLOAD_KEY } from "@/sync/pending-upload";
import { CHANGELOG, CHANGELOG_SEEN_KEY, entriesToShow, parseMarkup, type ChangelogEntry } from "@/app/updates/changelog";

export const WHATS_NEW_DELAY_MS = 400;

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function markSeen(): void {
  try {
    if (CHANGELOG[0]) window.localStorage.setItem(CHANGELOG_SEEN_KEY, CHANGELOG[0].id);
  } catch {
    // Storage refused: the list shows again next time.
  }
}

function Item({ text }: { text: string }) {
  return (
    <li>
      {parseMarkup(text).map((p, i) =>
        p.kind === "bold" ? (
          <strong key={i}>{p.text}</strong>
        ) : p.kind === "link" ? (
          <a key={i} href={p.href} target="_blank" rel="noreferrer noopener" className="text-primary-text underline-offset-4 hover:underline">
            {p.text}
          </a>
        ) : (
          <span key={i}>{p.text}</span>
        ),
      )}
    </li>
  );
}

const dateLabel = (date: string) =>
  new Date(`${date}T00:00:00`).toLocaleDateString(pageLocale(), {
    day: "numeric",
    month: "short",
    year: "numeric",
  });

export function WhatsNewDialog({ open, onOpenChange, entries }: { open: boolean; onOpenChange(open: boolean): void; entries: readonly ChangelogEntry[] }) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-xl" data-testid="whats-new">
        <DialogHeader>
          <DialogTitle>What's new in Norvane</DialogTitle>
          <DialogDescription className="sr-only">What changed in recent updates.</DialogDescription>
        </DialogHeader>
        <div className="max-h-[60vh] space-y-6 overflow-y-auto pr-1">
          {entries.map((e) => (
            <section key={e.id} data-entry={e.id}>
              <h3 className="text-sm font-semibold">{e.title}</h3>
              <p className="mt-0.5 text-xs text-muted-foreground">
                {dateLabel(e.date)}
                {e.version ? ` · Norvane ${e.version}` : ""}
              </p>
              <ul className="mt-2 list-disc space-y-1 pl-5 text-sm">
                {e.items.map((t, i) => (
                  <Item key={i} text={t} />
                ))}
              </ul>
            </section>
          ))}
        </div>
        <DialogFooter>
          <Button onClick={() => onOpenChange(false)}>Got it</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

const blocked = () => document.querySelector('[role="dialog"], [role="alertdialog"]') !== null || read(PENDING_UPLOAD_KEY) !== null;

/** Shows what changed, once after an update. */
export function WhatsNewOnUpdate() {
  const [entries, setEntries] = useState<ChangelogEntry[] | null>(null);
  useEffect(() => {
    const seen = read(CHANGELOG_SEEN_KEY);
    if (seen === null) {
      markSeen();
      return;
    }
    const list = entriesToShow(seen);
    if (list.length === 0) return;
    let observer: MutationObserver | null = null;
    const open = () => {
      if (blocked()) return false;
      observer?.disconnect();
      setEntries(list);
      return true;
    };
    const timer = setTimeout(() => {
      if (open()) return;
      observer = new MutationObserver(() => void open());
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["role"] });
    }, WHATS_NEW_DELAY_MS);
    return () => {
      clearTimeout(timer);
      observer?.disconnect();
    };
  }, []);
  return (
    <WhatsNewDialog
      open={entries !== null}
      entries={entries ?? []}
      onOpenChange={(o) => {
        if (!o) {
          markSeen();
          setEntries(null);
        }
      }}
    />
  );
}

/** "View": the whole list on request. */
export function WhatsNewButton() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button variant="link" onClick={() => setOpen(true)}>
        View
      </Button>
      <WhatsNewDialog
        open={open}
        entries={CHANGELOG}
        onOpenChange={(o) => {
          if (!o) markSeen();
          setOpen(o);
        }}
      />
    </>
  );
}
