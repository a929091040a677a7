// The page screen: one page of the workspace tree, or a journal day.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef } from "react";
import { useLocation, useNavigate, useSearch } from "@tanstack/react-router";
import {
  isDatabaseRow,
  isInTrash,
  openJournalDay,
} from "@/content/index-doc";
import { journalId } from "@/content/ids";
import { shiftJournalDate } from "@/content/journal";
import { isPinned, recentIcons, aiReviewBanner } from "@/content/user-doc";
import { formatLocale } from "@/app/format/locale";
import { WorkspaceNotFound } from "@/app/not-found";
import { useWorkspace } from "@/app/workspace-provider";
import { sameItems, useDocValue } from "@/app/use-doc-version";
import type { PageSearch } from "@/app/search-params";
import { TopBar } from "@/app/shell/top-bar";
import { attemptEdit, showEditError } from "@/app/shell/read-only";
import { useIndexNode, useStructureVersion } from "@/app/shell/use-index-view";
import { blockIdOfHash, revealBlock } from "@/app/page/block-link";
import { PageBody, type PageBodyHandle } from "@/app/page/page-body";
import { LockedView } from "@/e2ee/locked-view";
import { PlainInsideHint } from "@/e2ee/plain-inside-hint";
import { usePageLock } from "@/e2ee/use-page-lock";
import { PageHeader, type PageHeaderHandle } from "@/app/page/page-header";
import { ReviewBanner, TrashBanner } from "@/app/page/page-banners";
import { PageActions } from "@/app/page/page-actions";
import { PresenceAvatars } from "@/app/kit/presence-avatars";
import { usePagePresence } from "@/sync/use-page-presence";
import { useMemberNames } from "@/accounts/workspace-admin/queries";
import { useSession } from "@/accounts/session";
import { TemplateBar } from "@/app/page/template-bar";
import { resolvePage } from "@/app/page/resolve-page";
import { rememberScroll, takeScrollRestore } from "@/app/page/scroll-memory";
import { usePageCallbacks } from "@/app/page/use-page-callbacks";
import { useHeaderEdits, useVisit } from "@/app/page/node-visit";
import { usePageDatabasesHost } from "@/app/page/page-databases-host";
import { dailyTasksHost, RowPageProperties } from "@/app/page/database-blocks";
import { ModeSwitch } from "@/app/page/mode-switch";
import { CanvasPageHeading } from "@/app/page/canvas-page-heading";
import { BacklinksPanel } from "@/graph/backlinks/backlinks-panel";
import { useLocalGraph } from "@/graph/local/local-graph";

// Canvas pages load the canvas when one is opened.
const CanvasPage = lazy(async () => ({ default: (await import("@/app/page/canvas-page")).CanvasPage }));

const RESTORE_MS = 1500;

function appLocale(): string {
  return formatLocale(typeof navigator !== "undefined" ? navigator.language : undefined);
}

/** Reapplies a remembered scroll offset while the content grows, until the user takes over. */
function restoreScroll(el: HTMLElement, offset: number): () => void {
  let stopped = false;
  const apply = () => {
    if (!stopped) el.scrollTop = offset;
  };
  const stop = () => {
    stopped = true;
    clearTimeout(timer);
    observer?.disconnect();
    for (const type of events) el.removeEventListener(type, stop);
  };
  const events = ["wheel", "touchstart", "keydown", "mousedown"] as const;
  for (const type of events) el.addEventListener(type, stop, { passive: true });
  const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(apply) : null;
  const content = el.firstElementChild;
  if (observer && content) observer.observe(content);
  const timer = setTimeout(stop, RESTORE_MS);
  apply();
  return stop;
}

export function PageScreen({ pageId }: { pageId: string }) {
  const { workspaceId, indexDoc, userDoc, access, userId, undo, sync } = useWorkspace();
  const { session } = useSession();
  const memberNames = useMemberNames(workspaceId, sync !== null);
  const { presence, people } = usePagePresence(sync, workspaceId, pageId, userId, session?.user.name || null, memberNames);
  const search = useSearch({ strict: false }) as PageSearch;
  // The hash alone: the location changes before the matched page does, and the screen draws once, for the new page.
  const hash = useLocation({ select: (l) => l.hash });
  const navigate = useNavigate();
  const node = useIndexNode(indexDoc, pageId);
  const structure = useStructureVersion(indexDoc);
  // What the screen shows of the user document (an expanded folder in the sidebar draws nothing here).
  const pinned = useDocValue(userDoc, () => isPinned(userDoc, pageId));
  const reviewBanner = useDocValue(userDoc, () => aiReviewBanner(userDoc));
  const iconsUsed = useDocValue(userDoc, () => recentIcons(userDoc), sameItems);
  const locale = useMemo(appLocale, []);
  const header = useRef<PageHeaderHandle>(null);
  const body = useRef<PageBodyHandle>(null);
  const scroller = useRef<HTMLDivElement>(null);

  const resolution = useMemo(
    () => resolvePage(indexDoc, pageId, { mode: search.mode === "canvas" || search.mode === "page" ? search.mode : undefined }, access.readOnly),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [indexDoc, pageId, node, structure, search.mode, access.readOnly],
  );
  const page = resolution.kind === "page" ? resolution : null;
  const journalDate = page?.journalDate ?? null;
  const readOnly = page?.readOnly ?? true;
  const pageCallbacks = usePageCallbacks({ pageId, journalDate, readOnly, locale });
  const databases = usePageDatabasesHost(pageId, readOnly);
  const callbacks = useMemo(
    () => ({ ...pageCallbacks, databases, dailyTasks: dailyTasksHost(pageId, journalDate) }),
    [pageCallbacks, pageId, journalDate, databases],
  );

  // Databases and folders have their own screens; the address is only corrected.
  useEffect(() => {
    if (resolution.kind === "database")
      void navigate({ to: "/w/$workspaceId/d/$dbId", params: { workspaceId, dbId: resolution.dbId }, replace: true });
    else if (resolution.kind === "folder")
      void navigate({ to: "/w/$workspaceId", params: { workspaceId }, search: { folder: resolution.folderId }, replace: true });
  }, [navigate, resolution, workspaceId]);

  // On visiting: the recent list, the last page and the sidebar path.
  const visitable = page !== null && page.node !== null && !page.trashed;
  useVisit(indexDoc, userDoc, pageId, visitable);

  // Block links by the address fragment.
  useEffect(() => {
    const id = blockIdOfHash(hash ?? "");
    const root = scroller.current;
    if (!id || !root) return;
    return revealBlock(root, id);
  }, [hash, page?.mode]);

  // Scroll memory of pinned pages.
  useEffect(() => {
    const el = scroller.current;
    if (!el || !pinned) return;
    let frame = 0;
    const onScroll = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        rememberScroll(workspaceId, pageId, el.scrollTop);
      });
    };
    el.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      el.removeEventListener("scroll", onScroll);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [pageId, pinned, workspaceId]);
  useEffect(() => {
    const el = scroller.current;
    const offset = takeScrollRestore(workspaceId, pageId);
    if (!el || offset === null || blockIdOfHash(hash ?? "")) return;
    return restoreScroll(el, offset);
    // Once per page view.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const edits = useHeaderEdits({ access, indexDoc, userDoc, undo, id: pageId, cover: node?.cover });

  const onFirstLocalChange = useCallback(() => {
    if (!journalDate || node) return;
    try {
      attemptEdit(access, () => openJournalDay(indexDoc, journalDate, locale, userId));
    } catch (err) {
      showEditError(err);
    }
  }, [access, indexDoc, journalDate, locale, node, userId]);

  const onArrowUpAtStart = useCallback(() => {
    if (journalDate || readOnly) return false;
    header.current?.focusTitleEnd();
    return true;
  }, [journalDate, readOnly]);

  const localGraph = useLocalGraph(pageId);
  const lock = usePageLock(page?.node?.encrypted === true);

  if (resolution.kind === "not-found") return <WorkspaceNotFound />;
  if (!page) return null;

  const title = page.node ? (page.node.title || "Untitled") : "Journal";
  const showReview = page.node && !page.trashed && reviewBanner;
  const editable = !page.trashed;

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="page-screen" data-page-id={pageId} data-mode={page.mode}>
      <TopBar
        title={<span className="truncate">{title}</span>}
        actions={
          page.node && !page.trashed ? (
            <>
              <PresenceAvatars people={people} />
              <ModeSwitch pageId={pageId} mode={page.mode} disabled={readOnly} />
              <PageActions pageId={pageId} />
              {localGraph.toggle}
            </>
          ) : undefined
        }
      />
      {page.node && page.trashed ? <TrashBanner node={page.node} /> : null}
      {showReview && page.node ? <ReviewBanner node={page.node} /> : null}
      {page.node?.encrypted && lock === "open" ? <PlainInsideHint pageId={pageId} /> : null}
      <div className="flex min-h-0 flex-1">
        {lock !== "open" ? (
          <div className="min-h-0 min-w-0 flex-1 overflow-y-auto">
            <LockedView lock={lock} />
          </div>
        ) : page.mode === "canvas" ? (
          <Suspense fallback={null}>
            <CanvasPage
              pageId={pageId}
              title={page.node?.title ?? ""}
              readOnly={readOnly}
              callbacks={callbacks}
              presence={presence}
              isDatabaseRow={!!page.node && isDatabaseRow(indexDoc, pageId) && !isInTrash(indexDoc, pageId)}
              heading={(editing) => (
                <CanvasPageHeading title={page.node?.title ?? ""} journalDate={journalDate} locale={locale} editing={editing && !readOnly} onTitle={edits.title} />
              )}
            />
          </Suspense>
        ) : (
          <div ref={scroller} className="min-h-0 min-w-0 flex-1 overflow-y-auto" data-page-scroll="">
            <div>
              <PageHeader
                ref={header}
                node={page.node}
                journalDate={journalDate}
                locale={locale}
                editable={editable}
                recentIcons={iconsUsed}
                edits={edits}
                onOpenDate={(date, delta) =>
                  void navigate({
                    to: "/w/$workspaceId/p/$pageId",
                    params: { workspaceId, pageId: journalId(shiftJournalDate(date, delta)) },
                  })
                }
                onLeaveTitle={() => body.current?.focusStart()}
              />
              <div
                className="mx-auto w-full px-6 pb-[calc(6rem+var(--qv-kbd-cover,0px))]"
                style={{ maxWidth: page.node?.fullWidth ? undefined : 720 }}
              >
                {page.node && page.node.parentId && isDatabaseRow(indexDoc, pageId) && !isInTrash(indexDoc, pageId) ? (
                  <RowPageProperties rowId={pageId} dbId={page.node.parentId} editable={!readOnly} />
                ) : null}
                <PageBody
                  ref={body}
                  pageId={pageId}
                  presence={presence}
                  editable={!readOnly}
                  workspaceReadOnly={access.readOnly}
                  isDatabaseRow={page.node ? isDatabaseRow(indexDoc, pageId) && !isInTrash(indexDoc, pageId) : false}
                  placeholder={journalDate ? "What's on your mind today?" : undefined}
                  callbacks={callbacks}
                  onFirstLocalChange={journalDate && !page.node ? onFirstLocalChange : undefined}
                  onArrowUpAtStart={onArrowUpAtStart}
                />
                {page.node && !page.trashed && !readOnly && !journalDate && !isDatabaseRow(indexDoc, pageId) ? <TemplateBar pageId={pageId} /> : null}
                {page.node && !page.trashed ? <BacklinksPanel pageId={pageId} /> : null}
              </div>
            </div>
          </div>
        )}
        {page.node && !page.trashed ? localGraph.panel : null}
      </div>
    </div>
  );
}
