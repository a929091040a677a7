// The Journals screen: today's page, a calendar of journal days and the
// latest entries with a preview.
import { useEffect, useMemo, useState } from "react";
import { CalendarDays } from "lucide-react";
import { localDate } from "@/content/ids";
import { nodeTitle, type IndexNode } from "@/content/index-doc";
import { Button } from "@/app/kit/button";
import { Calendar } from "@/app/kit/calendar";
import { ScreenLayout } from "@/app/kit/screen-layout";
import { formatRelativeTime } from "@/app/format/relative-time";
import { useWorkspace } from "@/app/workspace-provider";
import { useIndexNodes } from "@/app/shell/use-index-view";
import { CoverFill } from "@/app/page/cover-banner";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";
import { dateOfDay, firstBlockText, journalPages, LATEST_JOURNALS } from "./journal-list";

const locale = () => (typeof navigator !== "undefined" ? navigator.language : undefined);

/** The first block's text of each page, read one document after another and kept up to date. */
function usePreviews(ids: readonly string[]): ReadonlyMap<string, string> {
  const { docs } = useWorkspace();
  const [previews, setPreviews] = useState<ReadonlyMap<string, string>>(new Map());
  const key = ids.join(",");
  useEffect(() => {
    let active = true;
    const stops: (() => void)[] = [];
    const set = (id: string, text: string) =>
      setPreviews((prev) => (prev.get(id) === text ? prev : new Map(prev).set(id, text)));
    void (async () => {
      for (const id of key ? key.split(",") : []) {
        if (!active) return;
        try {
          const handle = await docs.openPage(id);
          if (!active) {
            handle.release();
            return;
          }
          const read = () => set(id, firstBlockText(handle.doc));
          read();
          handle.doc.on("update", read);
          stops.push(() => {
            handle.doc.off("update", read);
            handle.release();
          });
        } catch {
          // A page that cannot be opened shows no preview.
        }
      }
    })();
    return () => {
      active = false;
      for (const stop of stops) stop();
    };
  }, [docs, key]);
  return previews;
}

function JournalRow({ node, preview, onOpen }: { node: IndexNode; preview: string | undefined; onOpen(): void }) {
  return (
    <li>
      <button type="button" onClick={onOpen} className="flex w-full items-start gap-3 rounded-lg px-3 py-2.5 text-left hover:bg-hover" data-journal-id={node.id}>
        {node.cover ? <CoverFill cover={node.cover} className="mt-0.5 h-10 w-16 shrink-0 overflow-hidden rounded-md" /> : null}
        <div className="min-w-0 flex-1">
          <div className="flex items-baseline gap-2">
            <span className="truncate text-sm font-medium">{nodeTitle(node, locale())}</span>
            <span className="shrink-0 text-xs text-muted-foreground">{formatRelativeTime(node.updatedAt, Date.now(), locale())}</span>
          </div>
          {preview ? <p className="mt-0.5 line-clamp-2 text-sm text-muted-foreground">{preview}</p> : null}
        </div>
      </button>
    </li>
  );
}

export function JournalsScreen() {
  const { indexDoc } = useWorkspace();
  const actions = useSidebarActions();
  const nodes = useIndexNodes(indexDoc);
  const pages = useMemo(() => journalPages(indexDoc), [indexDoc, nodes]); // eslint-disable-line react-hooks/exhaustive-deps
  const latest = pages.slice(0, LATEST_JOURNALS);
  const previews = usePreviews(latest.map((n) => n.id));
  const days = useMemo(() => pages.map((n) => dateOfDay(n.journalDate!)), [pages]);
  const today = useMemo(() => new Date(), []);
  return (
    <ScreenLayout
      icon={<CalendarDays className="size-7" />}
      title="Journals"
      description="One page per day, for whatever is on your mind."
      actions={<Button onClick={() => actions.openJournal()}>Today</Button>}
    >
      <div className="flex gap-8 max-md:flex-col-reverse">
        <section aria-label="Latest entries" className="min-w-0 flex-1">
          {latest.length === 0 ? (
            <p className="py-12 text-center text-sm text-muted-foreground">No entries yet. Press Today to start one.</p>
          ) : (
            <ul className="space-y-1">
              {latest.map((n) => (
                <JournalRow key={n.id} node={n} preview={previews.get(n.id)} onOpen={() => actions.openPage(n.id)} />
              ))}
            </ul>
          )}
        </section>
        <aside className="shrink-0">
          <Calendar
            mode="single"
            selected={today}
            defaultMonth={today}
            modifiers={{ journal: days }}
            modifiersClassNames={{ journal: "font-semibold underline decoration-primary decoration-2 underline-offset-4" }}
            onDayClick={(day) => actions.openJournal(localDate(day))}
          />
        </aside>
      </div>
    </ScreenLayout>
  );
}
