// "/w/$workspaceId/settings": the side navigation, the page header and the
// redirects of the settings index and of pages that are not shown.
import { Suspense, useEffect, useRef } from "react";
import { Link, Outlet, useCanGoBack, useLocation, useNavigate, useParams, useRouter } from "@tanstack/react-router";
import { ChevronRight } from "lucide-react";
import { cn } from "@/app/kit/cn";
import { toast } from "@/app/kit/toaster";
import { useShell } from "@/app/shell/shell-context";
import { TopBar } from "@/app/shell/top-bar";
import { useWorkspace } from "@/app/workspace-provider";
import { SETTINGS_PAGE_COMPONENTS } from "@/settings/page-components";
import {
  SETTINGS_GROUPS,
  firstVisibleSettingsPage,
  settingsAlias,
  settingsPageEntry,
  type SettingsPageEntry,
  type SettingsPageId,
} from "@/settings/registry";
import { useSettingsPages } from "@/settings/use-settings-pages";
import { RESTORED_FLAG } from "@/app/backup/restore-dialog";



/** The page last opened from the narrow list; the next back navigation consumes it. */
let openedFromList: string | null = null;

function takeRestored(): boolean {
  try {
    if (window.sessionStorage.getItem(RESTORED_FLAG) === null) return false;
    window.sessionStorage.removeItem(RESTORED_FLAG);
    return true;
  } catch {
    return false;
  }
}

function groupsOf(pages: readonly SettingsPageEntry[]) {
  return SETTINGS_GROUPS.map((g) => ({ group: g, pages: pages.filter((p) => p.group === g.id) })).filter((g) => g.pages.length > 0);
}

function description(page: SettingsPageEntry): string {
  return SETTINGS_PAGE_COMPONENTS[page.id]?.description ?? page.description;
}

function SideNav({ pages, current }: { pages: readonly SettingsPageEntry[]; current: string | undefined }) {
  const { workspaceId } = useWorkspace();
  return (
    <nav aria-label="Settings" className="sticky top-10 w-52 shrink-0 self-start" data-testid="settings-nav">
      <div className="mb-3 px-2 text-lg font-semibold">Settings</div>
      {groupsOf(pages).map(({ group, pages: list }) => (
        <div key={group.id} className="mb-4">
          <div className="px-2 pb-1 text-xs font-medium text-muted-foreground">{group.label}</div>
          {list.map((p) => (
            <Link
              key={p.id}
              to="/w/$workspaceId/settings/$page"
              params={{ workspaceId, page: p.id }}
              aria-current={p.id === current ? "page" : undefined}
              className={cn(
                "flex h-8 items-center gap-2 rounded-md px-2 text-sm text-muted-foreground hover:bg-hover hover:text-foreground",
                p.id === current && "bg-active font-medium text-foreground",
              )}
            >
              <p.icon className="size-4 shrink-0" />
              {p.label}
            </Link>
          ))}
        </div>
      ))}
    </nav>
  );
}

function useSettingsBack(workspaceId: string, page: string | undefined): (() => void) | undefined {
  const router = useRouter();
  const navigate = useNavigate();
  const canGoBack = useCanGoBack();
  if (!page) return undefined;
  return () => {
    const fromList = openedFromList === page;
    openedFromList = null;
    if (fromList && canGoBack) router.history.back();
    else void navigate({ to: "/w/$workspaceId/settings", params: { workspaceId }, replace: true, search: true });
  };
}

export function SettingsFrame() {
  const { workspaceId } = useWorkspace();
  const { isMobile } = useShell();
  const { pages } = useSettingsPages();
  const params = useParams({ strict: false }) as { page?: string };
  const current = pages.find((p) => p.id === params.page);
  const onBack = useSettingsBack(workspaceId, params.page);

  useEffect(() => {
    if (takeRestored()) toast.success("Restored");
  }, []);

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="settings-frame">
      <TopBar onBack={onBack} />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto flex w-full max-w-5xl gap-8 px-6 pt-10 pb-16 max-md:px-4 max-md:pt-4 max-md:pb-28">
          {isMobile ? null : <SideNav pages={pages} current={current?.id} />}
          <div className="min-w-0 max-w-3xl flex-1">
            <header className="mb-6">
              <h1 className="text-[28px] leading-tight font-semibold tracking-tight">{current ? current.label : "Settings"}</h1>
              <p className="mt-1 text-sm text-muted-foreground">
                {current ? description(current) : "Your account, this workspace, AI and this app."}
              </p>
            </header>
            <Outlet />
          </div>
        </div>
      </div>
    </div>
  );
}

/** "/w/$workspaceId/settings/": the narrow list of pages, or a redirect to a page. */
export function SettingsIndex() {
  const { workspaceId } = useWorkspace();
  const { isMobile } = useShell();
  const { pages, ready } = useSettingsPages();
  const navigate = useNavigate();
  const { hash } = useLocation();
  const redirected = useRef(false);

  useEffect(() => {
    if (!ready || redirected.current) return;
    redirected.current = true;
    const alias = hash ? settingsAlias(hash) : undefined;
    const target = alias && pages.some((p) => p.id === alias.page) ? alias : isMobile ? null : { page: firstVisibleSettingsPage(pages) };
    if (!target) return;
    void navigate({
      to: "/w/$workspaceId/settings/$page",
      params: { workspaceId, page: target.page },
      hash: "hash" in target ? target.hash : undefined,
      replace: true,
      search: true,
    });
  }, [ready, hash, pages, isMobile, navigate, workspaceId]);

  if (!isMobile) return null;
  return (
    <div data-testid="settings-list">
      {groupsOf(pages).map(({ group, pages: list }) => (
        <section key={group.id} className="mb-6">
          <h2 className="mb-2 px-1 text-sm font-semibold text-muted-foreground">{group.label}</h2>
          <div className="divide-y divide-border rounded-xl border border-border bg-card">
            {list.map((p) => (
              <Link
                key={p.id}
                to="/w/$workspaceId/settings/$page"
                params={{ workspaceId, page: p.id }}
                onClick={() => (openedFromList = p.id)}
                className="flex h-12 items-center gap-3 px-4 text-sm"
              >
                <p.icon className="size-4 shrink-0 text-muted-foreground" />
                <span className="flex-1">{p.label}</span>
                <ChevronRight className="size-4 text-muted-foreground" />
              </Link>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

/** "/w/$workspaceId/settings/$page": the page, or back to the index when it is not shown. */
export function SettingsPage() {
  const { workspaceId } = useWorkspace();
  const { pages, ready } = useSettingsPages();
  const navigate = useNavigate();
  const { page } = useParams({ strict: false }) as { page: string };
  const shown = pages.find((p) => p.id === page);
  const gone = !shown && (ready || !settingsPageEntry(page));

  useEffect(() => {
    if (gone) void navigate({ to: "/w/$workspaceId/settings", params: { workspaceId }, replace: true, search: true });
  }, [gone, navigate, workspaceId]);

  if (!shown) return null;
  const Page = SETTINGS_PAGE_COMPONENTS[shown.id as SettingsPageId]!.component;
  return (
    <Suspense fallback={null}>
      <div data-testid={`settings-page-${shown.id}`}>
        <Page />
      </div>
    </Suspense>
  );
}
