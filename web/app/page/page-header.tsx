// The page header: cover, icon and title.
import { forwardRef, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import type { Cover, IndexNode } from "@/content/index-doc";
import { journalTitle } from "@/content/journal";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { IconGlyph } from "@/app/kit/icon-glyph";
import { IconPicker } from "@/app/kit/icon-picker/icon-picker";
import { parseIconValue } from "@/app/kit/icon-value";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { CoverBanner } from "@/app/page/cover-banner";
import { AddCoverButton, AddIconButton } from "@/app/page/header-add-buttons";
import { storePicture, useShownImage, useStoreFiles } from "@/app/page/blob-image";
import { StoredFileBadge } from "@/app/page/stored-file-badge";

/** Icons are stored at most this wide on their longer side. */
const ICON_MAX_SIDE = 256;
/** A page this young with an empty title takes the focus. */
const NEW_PAGE_MS = 5000;

export interface HeaderEdits {
  title(text: string): boolean;
  icon(value: string | null): void;
  cover(cover: Cover | null): void;
  removeCover(): void;
}

export interface PageHeaderProps {
  node: IndexNode | null;
  journalDate: string | null;
  locale: string;
  /** Editing controls are offered (not in the trash). */
  editable: boolean;
  recentIcons: readonly string[];
  edits: HeaderEdits;
  onOpenDate(date: string, delta: -1 | 1): void;
  /** Moves the caret to the start of the body. */
  onLeaveTitle(): void;
}

export interface PageHeaderHandle {
  focusTitleEnd(): void;
}

function PageIcon({ value, size }: { value: string; size: number }) {
  const files = useStoreFiles();
  const icon = parseIconValue(value);
  const src = icon.kind === "blob" ? `blob:${icon.hash}` : null;
  const shown = useShownImage(src, files);
  return (
    <>
      <IconGlyph value={value} size={size} blobUrl={() => (shown.status === "ready" ? shown.url : undefined)} />
      {src ? (
        <span className="absolute -right-1 -bottom-1 rounded-full bg-background" data-testid="icon-upload-state">
          <StoredFileBadge src={src} compact />
        </span>
      ) : null}
    </>
  );
}

/** The title as stored from what was typed: newlines become spaces. */
export function titleFromInput(text: string): string {
  return text.replace(/\r\n|[\r\n]/g, " ");
}

/**
 * A title field's text while it is typed: titles written elsewhere are taken
 * over unless they equal what is being typed, and the field grows with its
 * text (measured again when `remeasure` changes, e.g. when the field shows).
 */
export function useTitleDraft(stored: string, remeasure?: unknown) {
  const field = useRef<HTMLTextAreaElement>(null);
  const [draft, setDraft] = useState(stored);
  useEffect(() => setDraft((d) => (titleFromInput(d).trim() === stored ? d : stored)), [stored]);
  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${el.scrollHeight}px`;
  }, [draft, remeasure]);
  return { field, draft, setDraft };
}

export const PageHeader = forwardRef<PageHeaderHandle, PageHeaderProps>(function PageHeader(
  { node, journalDate, locale, editable, recentIcons, edits, onOpenDate, onLeaveTitle },
  ref,
) {
  const files = useStoreFiles();
  const { field: title, draft, setDraft } = useTitleDraft(node?.title ?? "");
  const [iconOpen, setIconOpen] = useState(false);
  const [coverOpen, setCoverOpen] = useState(false);

  // A page just created with no title yet takes the focus once.
  const focused = useRef(false);
  useEffect(() => {
    if (focused.current || !editable || !node || node.title || journalDate) return;
    if (Date.now() - node.createdAt < NEW_PAGE_MS) {
      focused.current = true;
      title.current?.focus();
    }
  }, [editable, journalDate, node]);

  useImperativeHandle(ref, () => ({
    focusTitleEnd() {
      const el = title.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(el.value.length, el.value.length);
    },
  }));

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const plain = !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey;
    if (e.key === "Enter" && !e.nativeEvent.isComposing) {
      e.preventDefault();
      onLeaveTitle();
    } else if (e.key === "ArrowDown" && plain) {
      e.preventDefault();
      onLeaveTitle();
    }
  };

  const cover = node?.cover;
  const icon = node?.icon;
  const upload = files.putBlob ? (file: File) => storePicture(files, file, ICON_MAX_SIDE) : undefined;

  return (
    <div className="group/header" data-testid="page-header">
      {cover ? <CoverBanner cover={cover} editable={editable} onChange={edits.cover} onRemove={edits.removeCover} /> : null}
      <div className="mx-auto w-full max-w-[720px] px-6 data-[full=true]:max-w-none" data-full={node?.fullWidth ? "true" : undefined}>
        {icon ? (
          <div className={cn("relative", cover ? "-mt-9" : "pt-12")}>
            {editable ? (
              <Popover open={iconOpen} onOpenChange={setIconOpen}>
                <PopoverTrigger asChild>
                  <button type="button" aria-label="Change icon" className="relative flex size-[72px] items-center justify-center rounded-lg hover:bg-hover">
                    <PageIcon value={icon} size={64} />
                  </button>
                </PopoverTrigger>
                <PopoverContent align="start" className="w-auto p-2">
                  <IconPicker
                    value={icon}
                    recentIcons={recentIcons}
                    onUpload={upload ? (file) => upload(file) : undefined}
                    onPick={(v) => {
                      setIconOpen(false);
                      edits.icon(v || null);
                    }}
                  />
                </PopoverContent>
              </Popover>
            ) : (
              <div className="relative flex size-[72px] items-center justify-center">
                <PageIcon value={icon} size={64} />
              </div>
            )}
          </div>
        ) : null}
        {editable ? (
          <div className={cn("flex h-8 gap-1 opacity-0 transition-opacity group-hover/header:opacity-100 focus-within:opacity-100", !icon && !cover && "mt-12")}>
            {!icon ? (
              <AddIconButton
                open={iconOpen}
                onOpenChange={setIconOpen}
                recentIcons={recentIcons}
                onUpload={upload ? (file) => upload(file) : undefined}
                onPick={(v) => {
                  setIconOpen(false);
                  edits.icon(v || null);
                }}
              />
            ) : null}
            {!cover ? (
              <AddCoverButton open={coverOpen} onOpenChange={setCoverOpen} onPick={(c) => edits.cover(c)} />
            ) : null}
          </div>
        ) : (
          <div className={cn(!icon && !cover ? "mt-12" : "mt-2")} />
        )}
        {journalDate ? (
          <div className="flex items-center gap-2 pb-2">
            <h1 className="min-w-0 flex-1 text-[40px] leading-tight font-semibold" data-testid="page-title">
              {journalTitle(journalDate, locale)}
            </h1>
            <Button variant="ghost" size="icon" aria-label="Previous day" onClick={() => onOpenDate(journalDate, -1)}>
              <ChevronLeft />
            </Button>
            <Button variant="ghost" size="icon" aria-label="Next day" onClick={() => onOpenDate(journalDate, 1)}>
              <ChevronRight />
            </Button>
          </div>
        ) : (
          <textarea
            ref={title}
            rows={1}
            value={draft}
            placeholder="Untitled"
            aria-label="Page title"
            readOnly={!editable}
            data-testid="page-title"
            onChange={(e) => {
              const text = titleFromInput(e.target.value);
              if (edits.title(text)) setDraft(text);
            }}
            onKeyDown={onKeyDown}
            className="block w-full resize-none overflow-hidden bg-transparent pb-2 text-[40px] leading-tight font-semibold outline-none placeholder:text-muted-foreground/60"
          />
        )}
      </div>
    </div>
  );
});
