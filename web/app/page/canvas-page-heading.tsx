// The page note's heading on a canvas: the page title (its editor while the
// note is edited on a writable canvas), or the journal date of a journal page.
import { journalTitle } from "@/content/journal";
import { titleFromInput, useTitleDraft } from "@/app/page/page-header";

const heading = "mb-2 px-3 text-3xl font-bold";

export function CanvasPageHeading({
  title,
  journalDate,
  locale,
  editing,
  onTitle,
}: {
  title: string;
  journalDate: string | null;
  locale: string;
  editing: boolean;
  /** Writes the title; false when it was refused. */
  onTitle: (text: string) => boolean;
}) {
  const { field, draft, setDraft } = useTitleDraft(title, editing);
  if (journalDate) return <h1 className={heading}>{journalTitle(journalDate, locale)}</h1>;
  if (!editing) return <h1 className={heading}>{title || "Untitled"}</h1>;
  return (
    <textarea
      ref={field}
      rows={1}
      value={draft}
      placeholder="Untitled"
      aria-label="Page title"
      // The canvas passes presses through its elements; the field takes its own.
      style={{ pointerEvents: "auto" }}
      className={`${heading} block w-full resize-none overflow-hidden bg-transparent outline-none placeholder:text-muted-foreground/60`}
      onChange={(e) => {
        const text = titleFromInput(e.target.value);
        if (onTitle(text)) setDraft(text);
      }}
      onKeyDown={(e) => {
        // Enter leaves the title for the note's body; Escape still ends editing.
        if (e.key === "Enter") e.preventDefault();
      }}
    />
  );
}
