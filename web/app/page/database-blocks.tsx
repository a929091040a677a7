// The page's blocks that show databases (inline databases, daily tasks) and a
// row page's properties. The database views they draw (tables, boards, their
// cell editors, calendars and drag and drop) load when a page first shows
// one of them: most pages have none, and those views are a large part of
// the page screen's script otherwise parsed and kept on every page.
import { lazy, Suspense } from "react";
import type { DailyTasksHost, DatabasesHost } from "@/editor/views/embedded";

const InlineDatabase = lazy(() => import("@/app/page/inline-database").then((m) => ({ default: m.InlineDatabase })));
const DailyTasksBlock = lazy(() => import("@/app/page/daily-tasks-block").then((m) => ({ default: m.DailyTasksBlock })));
const RowProperties = lazy(() => import("@/app/page/row-page-properties").then((m) => ({ default: m.RowPageProperties })));

/** The host of the editor's inline database blocks on one page. */
export function inlineDatabaseHost(pageId: string): DatabasesHost {
  return {
    render: (p) => (
      <Suspense fallback={null}>
        <InlineDatabase pageId={pageId} databaseId={p.databaseId} editable={p.editable} />
      </Suspense>
    ),
  };
}

/** The host of the editor's daily tasks blocks on one page. */
export function dailyTasksHost(pageId: string, journalDate: string | null): DailyTasksHost {
  return {
    render: (p) => (
      <Suspense fallback={null}>
        <DailyTasksBlock pageId={pageId} journalDate={journalDate} {...p} />
      </Suspense>
    ),
  };
}

/** The properties at the head of a database row's own page. */
export function RowPageProperties(props: { rowId: string; dbId: string; editable: boolean }) {
  return (
    <Suspense fallback={null}>
      <RowProperties {...props} />
    </Suspense>
  );
}
